/*
 * Runs a Python script as a child process and talks to it over its standard streams: requests go
 * in as lines, answers and news come back as one JSON object per line. Take() sorts those lines
 * into lists, and ReadUntil() repeats it until an awaited line arrives. The waits and requests are
 * built on ReadUntil(), so they rely on a Start() that succeeded.
 */
#include "AtSpiListener.h"

#include "ProgramDriver.h"

#include <QDeadlineTimer>
#include <QJsonDocument>

namespace {

const QString Script = ORVALIN_SOURCE_DIR "/tests/e2e/atspi-listener.py";

} // namespace

AtSpiListener::~AtSpiListener() {
    EndProcess(listener);
}

bool AtSpiListener::Start(const QString& application, bool screenReader, bool keystrokes) {
    if (!bus.Start())
        return false;
    // Set before the listener starts, because a child process gets its environment at its start.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    // Either variable, if inherited, would override what the bus says about accessibility: the
    // first turns the bridge off, the second turns Qt's on regardless.
    qunsetenv("NO_AT_BRIDGE");
    qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");

    QStringList args = {Script, application};
    if (screenReader)
        args << "--screen-reader";
    if (keystrokes)
        args << "--keystrokes";
    listener.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    listener.start("/usr/bin/python3", args);
    // A started process is not yet listening; only its "ready" line says so.
    return listener.waitForStarted() &&
           ReadUntil([](const QJsonObject& line) { return line.contains("ready"); });
}

// Takes in what the listener has printed so far; true once a line satisfies `stop`.
bool AtSpiListener::Take(const std::function<bool(const QJsonObject&)>& stop) {
    const QByteArray read = listener.readAllStandardOutput();
    transcript += read;
    pending += read;
    bool stopped = false;
    // Stops right after the line that satisfies `stop`. Later lines, and a last one still without
    // its newline, stay in `pending` for the next call.
    for (int newline; !stopped && (newline = pending.indexOf('\n')) >= 0;) {
        const QJsonObject line = QJsonDocument::fromJson(pending.left(newline)).object();
        pending.remove(0, newline + 1);
        if (line.contains("event"))
            events << line;
        else if (line.contains("key"))
            keys << line;
        else if (line.contains("node"))
            nodes << line.value("node").toObject();
        stopped = stop(line);
    }
    return stopped;
}

// Reads the listener's lines for up to 30 seconds, until `stop` says so.
bool AtSpiListener::ReadUntil(const std::function<bool(const QJsonObject&)>& stop) {
    const QDeadlineTimer deadline(30000);
    // Takes before waiting, since the awaited line may already lie in `pending`, where no new
    // output would announce it.
    while (!Take(stop)) {
        if (deadline.hasExpired() || listener.state() != QProcess::Running)
            return false;
        listener.waitForReadyRead(int(deadline.remainingTime()));
    }
    return true;
}

QList<QJsonObject> AtSpiListener::Events() {
    Take([](const QJsonObject&) { return false; });
    return events;
}

// Events are kept for the listener's whole life, so one heard before this call, say during a
// Dump(), satisfies it at once.
bool AtSpiListener::WaitForEvent(const std::function<bool(const QJsonObject&)>& match) {
    for (const QJsonObject& event : events)
        if (match(event))
            return true;
    return ReadUntil(
        [&](const QJsonObject& line) { return line.contains("event") && match(line); });
}

QList<QJsonObject> AtSpiListener::Keys() {
    Take([](const QJsonObject&) { return false; });
    return keys;
}

bool AtSpiListener::WaitForKey(const std::function<bool(const QJsonObject&)>& match) {
    for (const QJsonObject& key : keys)
        if (match(key))
            return true;
    return ReadUntil([&](const QJsonObject& line) { return line.contains("key") && match(line); });
}

std::optional<bool> AtSpiListener::Request(const QJsonObject& request) {
    listener.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + "\n");
    listener.waitForBytesWritten();
    QJsonValue done;
    // Events heard while waiting are still stored by Take(). An answer whose "done" is not a
    // boolean, such as null, gives nothing rather than false.
    if (!ReadUntil([&done](const QJsonObject& line) {
            done = line.value("done");
            return line.contains("done");
        }) ||
        !done.isBool())
        return {};
    return done.toBool();
}

std::optional<bool> AtSpiListener::Press(const QString& button) {
    return Request({{"press", button}});
}

std::optional<bool> AtSpiListener::SetText(const QString& role, const QString& name,
                                           const QString& text) {
    return Request({{"set", name}, {"role", role}, {"text", text}});
}

QList<QJsonObject> AtSpiListener::Dump() {
    // Without this the nodes of the previous dump would precede the new ones. A dump that does not
    // finish gives an empty list, not a partial tree.
    nodes.clear();
    listener.write("dump\n");
    listener.waitForBytesWritten();
    if (!ReadUntil([](const QJsonObject& line) { return line.contains("dumped"); }))
        return {};
    return nodes;
}

QJsonObject FindNode(const QList<QJsonObject>& nodes, const QString& role, const QString& name) {
    // Both must match exactly; of several such nodes the first in the dump's order is returned.
    for (const QJsonObject& node : nodes)
        if (node.value("role").toString() == role && node.value("name").toString() == name)
            return node;
    return {};
}
