#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QPointer>

#include <deque>
#include <memory>
#include <vector>

// The application object. Qt's accessibility bridge hands every key press the window system
// delivers to the desktop's keystroke listeners (AT-SPI), which would hear the MySQL password as
// it is typed: a key aimed at a password box (TRzPasswordEdit), whether it reaches the box's window
// (as every key from the window system does first) or the box itself, is delivered as an event of
// the program's own making instead, which the bridge does not pass on. Its listener runs first
// here, however late accessibility was switched on.
// The bridge holds each other key until the listeners have answered and then hands it to the
// window, whose focus may have moved on by then. So a key's box is decided when the key comes from
// the window system: a key or click that comes while the bridge still holds earlier keys first
// delivers those (the bridge's late copies are then dropped), so that a Tab typed just before the
// password has moved the focus before the password's first key is looked at.
class TApplication : public QApplication {
    Q_OBJECT
public:
    using QApplication::QApplication;
    ~TApplication() override;
    bool notify(QObject* receiver, QEvent* event) override;

private:
    // A key the bridge holds: a copy of it, and whether it was delivered before the bridge
    // handed it on.
    struct Held {
        QPointer<QObject> window;
        std::unique_ptr<QKeyEvent> key;
        bool delivered = false;
        QDeadlineTimer expiry;
    };

    bool Arrive(QObject* window, QEvent* event);
    bool DeliverOwn(QObject* receiver, QKeyEvent* key);
    bool Send(QObject* receiver, QKeyEvent* key);
    void DeliverHeld();
    bool HandedOn(QObject* window, QKeyEvent* key);
    void Expire();

    std::deque<Held> held_;
    std::vector<const QEvent*> own_;      // the program's own keys being delivered
    const QEvent* dispatching_ = nullptr; // the key from the window system being dispatched
    bool reached_ = false;                // and whether it reached a widget
};
