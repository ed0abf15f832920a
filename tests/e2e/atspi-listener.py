#!/usr/bin/python3
# An assistive technology on the session's accessibility bus, for the whole-program tests: it
# prints every event any program sends, one JSON object a line, and on "dump" from stdin the
# accessible tree of the program named on its command line. Written with pyatspi, Debian's own
# AT-SPI client, because a C++ client would have to rebuild its bus and cache handling.
#   atspi-listener.py APP [--screen-reader]
# --screen-reader sets org.a11y.Status ScreenReaderEnabled (as Orca does); without it only
# IsEnabled is set, as any other assistive technology does.
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Gio, GLib  # noqa: E402
import pyatspi  # noqa: E402

app_name = sys.argv[1]
screen_reader = "--screen-reader" in sys.argv[2:]


def emit(record):
    print(json.dumps(record, ensure_ascii=False), flush=True)


def set_status(prop, value):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", prop, GLib.Variant("b", value))),
                  None, Gio.DBusCallFlags.NONE, -1, None)


def safe(call, default=""):
    try:
        return call()
    except Exception:  # a node may go while it is read
        return default


def describe(node):
    record = {
        "role": safe(node.getRoleName),
        "name": safe(lambda: node.name),
        "description": safe(lambda: node.description),
        "states": sorted(pyatspi.stateToString(s) for s in safe(lambda: node.getState().getStates(), [])),
    }
    text = safe(node.queryText, None)
    if text is not None:
        record["text"] = safe(lambda: text.getText(0, -1))
        record["selections"] = [safe(lambda i=i: text.getSelection(i), "") for i in
                                range(safe(lambda: text.getNSelections(), 0))]
    value = safe(node.queryValue, None)
    if value is not None:
        record["value"] = safe(lambda: value.currentValue, None)
    table = safe(node.queryTable, None)
    if table is not None:
        record["columns"] = [safe(lambda c=c: table.getColumnDescription(c)) for c in
                             range(safe(lambda: table.nColumns, 0))]
        record["rows"] = safe(lambda: table.nRows, 0)
        record["headers"] = [safe(lambda c=c: table.getColumnHeader(c).name) for c in
                             range(safe(lambda: table.nColumns, 0))]
    return record


def dump(node, path, limit):
    record = describe(node)
    record["path"] = path
    emit({"node": record})
    count = safe(lambda: node.childCount, 0)
    for i in range(min(count, limit)):
        child = safe(lambda i=i: node.getChildAtIndex(i), None)
        if child is not None:
            dump(child, f"{path}/{i}", limit)


def on_command(source, condition):
    line = sys.stdin.readline()
    if not line:
        pyatspi.Registry.stop()
        return False
    if line.strip() == "dump":
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = safe(lambda i=i: desktop.getChildAtIndex(i), None)
            if app is not None and safe(lambda: app.name) == app_name:
                dump(app, "app", 200)
        emit({"dumped": True})
    return True


def on_event(event):
    emit({"event": event.type, "source": safe(lambda: event.source.name),
          "role": safe(lambda: event.source.getRoleName()), "detail1": event.detail1,
          "detail2": event.detail2, "data": safe(lambda: str(event.any_data))})


set_status("IsEnabled", True)
if screen_reader:
    set_status("ScreenReaderEnabled", True)
pyatspi.Registry.registerEventListener(on_event, "object", "window", "focus", "document",
                                       "terminal", "mouse")
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_command)
GLib.idle_add(lambda: emit({"ready": True}) and False)
pyatspi.Registry.start()
