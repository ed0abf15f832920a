#pragma once

// A session D-Bus of the test's own (dbus-daemon), ended with the object.

#include <QByteArray>
#include <QProcess>

class SessionBus {
public:
    SessionBus() = default;
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // True once the bus takes connections; its address goes into DBUS_SESSION_BUS_ADDRESS.
    bool Start();
    QByteArray Address() const { return address; }

private:
    QProcess daemon;
    QByteArray address;
};
