#pragma once

#include <QGuiApplication>

// The wait cursor while a blocking call runs on the user-interface thread; restored however the
// call ends. Scope it around the call only, never around a message box.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
