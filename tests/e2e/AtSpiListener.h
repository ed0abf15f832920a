#pragma once

// A session D-Bus of the test's own with the AT-SPI registry on it (started by D-Bus activation
// from at-spi2-core's service files) and an assistive technology listening there
// (atspi-listener.py): every event any program sends, and on request the accessible tree of the
// program. Programs started after Start() find the bus through DBUS_SESSION_BUS_ADDRESS.

#include "SessionBus.h"

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

#include <functional>
#include <optional>

class AtSpiListener {
public:
    AtSpiListener() = default;
    ~AtSpiListener();
    AtSpiListener(const AtSpiListener&) = delete;
    AtSpiListener& operator=(const AtSpiListener&) = delete;

    // screenReader: ScreenReaderEnabled, as Orca sets it; otherwise only IsEnabled. keystrokes:
    // a keystroke listener too, as a screen reader registers it. True once the listener listens.
    bool Start(const QString& application, bool screenReader, bool keystrokes = false);

    // Every event heard so far, one JSON object each.
    QList<QJsonObject> Events();
    // Waits until an event satisfies `match`.
    bool WaitForEvent(const std::function<bool(const QJsonObject&)>& match);
    // The program's accessible nodes now, each with its path ("app/0/3"), role, name,
    // description, states, and text, value or table columns (their descriptions and their
    // header cells' names) where it has them.
    QList<QJsonObject> Dump();
    // Every key press and release heard so far: "key" (press or release), "string" (the key's
    // text or name, "a", "Return"; empty for some), "keysym", "code", "modifiers".
    QList<QJsonObject> Keys();
    bool WaitForKey(const std::function<bool(const QJsonObject&)>& match);

    // Acts as assistive technology acts, by calls, on the program's node of that role and name:
    // runs a push button's "Press" action, or replaces an editable text. What the program
    // answered; nothing when it has no such node or no answer came.
    std::optional<bool> Press(const QString& button);
    std::optional<bool> SetText(const QString& role, const QString& name, const QString& text);

    // Everything the listener has printed, to look for a secret in.
    QByteArray Transcript() const { return transcript; }

private:
    bool Take(const std::function<bool(const QJsonObject&)>& stop);
    bool ReadUntil(const std::function<bool(const QJsonObject&)>& stop);
    std::optional<bool> Request(const QJsonObject& request);

    // Declared first, so that it ends after the listener on it.
    SessionBus bus;
    QProcess listener;
    QByteArray transcript, pending;
    QList<QJsonObject> events, keys, nodes;
};

// The node of that role and name in a dump; an empty object when there is none.
QJsonObject FindNode(const QList<QJsonObject>& nodes, const QString& role, const QString& name);
