#pragma once

// A session D-Bus of the test's own with the AT-SPI registry on it (started by D-Bus activation
// from at-spi2-core's service files) and an assistive technology listening there
// (atspi-listener.py): every event any program sends, and on request the accessible tree of the
// program. Programs started after Start() find the bus through DBUS_SESSION_BUS_ADDRESS.

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

#include <functional>

class AtSpiListener {
public:
    AtSpiListener() = default;
    ~AtSpiListener();
    AtSpiListener(const AtSpiListener&) = delete;
    AtSpiListener& operator=(const AtSpiListener&) = delete;

    // screenReader: ScreenReaderEnabled, as Orca sets it; otherwise only IsEnabled. True once
    // the listener listens.
    bool Start(const QString& application, bool screenReader);

    // Every event heard so far, one JSON object each.
    QList<QJsonObject> Events();
    // Waits until an event satisfies `match`.
    bool WaitForEvent(const std::function<bool(const QJsonObject&)>& match);
    // The program's accessible nodes now, each with its path ("app/0/3"), role, name,
    // description, states, and text, value or table columns (their descriptions and their
    // header cells' names) where it has them.
    QList<QJsonObject> Dump();
    // Everything the listener has printed, to look for a secret in.
    QByteArray Transcript() const { return transcript; }

private:
    bool Take(const std::function<bool(const QJsonObject&)>& stop);
    bool ReadUntil(const std::function<bool(const QJsonObject&)>& stop);

    QProcess bus, listener;
    QByteArray transcript, pending;
    QList<QJsonObject> events, nodes;
};
