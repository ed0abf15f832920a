#!/usr/bin/python3
# An assistive technology on the session's accessibility bus, for the whole-program tests: it
# prints every event any program sends, one JSON object a line, and on "dump" from stdin the
# accessible tree of the program named on its command line. Written with pyatspi, Debian's own
# AT-SPI client, because a C++ client would have to rebuild its bus and cache handling.
#   atspi-listener.py APP [--screen-reader] [--keystrokes]
# --screen-reader sets org.a11y.Status ScreenReaderEnabled (as Orca does); without it only
# IsEnabled is set, as any other assistive technology does. --keystrokes listens to every key
# press and release the device-event controller hears, with any modifiers, as Orca does, and
# prints each.
# Other lines on stdin are JSON requests acted on a node found by role and name, each answered
# by {"done": true|false}, or {"done": null} when the program has no such node: {"press": NAME}
# runs a push button's "Press" action, {"set": NAME, "role": ROLE, "text": TEXT} sets an
# editable text's contents.
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Gio, GLib  # noqa: E402
import pyatspi  # noqa: E402

app_name = sys.argv[1]
screen_reader = "--screen-reader" in sys.argv[2:]
keystrokes = "--keystrokes" in sys.argv[2:]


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


def apps():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = safe(lambda i=i: desktop.getChildAtIndex(i), None)
        if app is not None and safe(lambda: app.name) == app_name:
            yield app


def find(node, role, name):
    if safe(node.getRoleName) == role and safe(lambda: node.name) == name:
        return node
    for i in range(safe(lambda: node.childCount, 0)):
        child = safe(lambda i=i: node.getChildAtIndex(i), None)
        found = find(child, role, name) if child is not None else None
        if found is not None:
            return found
    return None


def act(request):
    role = request.get("role", "push button")
    name = request.get("press", request.get("set"))
    for app in apps():
        node = find(app, role, name)
        if node is None:
            continue
        if "press" in request:
            action = node.queryAction()
            for i in range(action.nActions):
                if action.getName(i) == "Press":
                    return bool(action.doAction(i))
            return False
        return bool(node.queryEditableText().setTextContents(request["text"]))
    return None


def on_command(source, condition):
    line = sys.stdin.readline()
    if not line:
        pyatspi.Registry.stop()
        return False
    if line.strip() == "dump":
        for app in apps():
            dump(app, "app", 200)
        emit({"dumped": True})
    elif line.strip():
        emit({"done": safe(lambda: act(json.loads(line)), False)})
    return True


def on_event(event):
    emit({"event": event.type, "source": safe(lambda: event.source.name),
          "role": safe(lambda: event.source.getRoleName()), "detail1": event.detail1,
          "detail2": event.detail2, "data": safe(lambda: str(event.any_data))})


# Answered at once from the main loop: the registry waits for the answer (synchronous) and the
# program's bridge for the registry's, a short while only, before it gives the key its box
# anyway.
def on_key(event):
    emit({"key": "press" if event.type == pyatspi.KEY_PRESSED_EVENT else "release",
          "string": event.event_string, "keysym": event.id, "code": event.hw_code,
          "modifiers": event.modifiers})
    return False


set_status("IsEnabled", True)
if screen_reader:
    set_status("ScreenReaderEnabled", True)
pyatspi.Registry.registerEventListener(on_event, "object", "window", "focus", "document",
                                       "terminal", "mouse")
if keystrokes:
    pyatspi.Registry.registerKeystrokeListener(on_key, mask=list(pyatspi.allModifiers()),
                                               synchronous=True, preemptive=False)
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_command)
GLib.idle_add(lambda: emit({"ready": True}) and False)
pyatspi.Registry.start()
