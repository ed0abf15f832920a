#include "platform/TApplication.h"

#include "platform/LiveWait.h"
#include "platform/TRzPasswordEdit.h"

#include <QKeyEvent>
#include <QWindow>

#include <algorithm>

namespace {

// The bridge answers within its D-Bus time-out (a tenth of a second, late under load): a key it
// holds much longer was kept by a listener (a screen reader's command) and is not the program's.
constexpr int HeldForMs = 5000;

// Where a key goes: a key from the window system reaches the window first (where the bridge
// takes it), which hands it on as Qt's window does: to the keyboard grabber, the open popup or
// its focus, else the window's focus.
QObject* KeyReceiver(QObject* receiver) {
    const auto* window = qobject_cast<QWindow*>(receiver);
    if (!window)
        return receiver;
    if (QWidget* grabber = QWidget::keyboardGrabber())
        return grabber;
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    return window->focusObject();
}

// The program's own copy of a key; the bridge passes on the window system's events only.
std::unique_ptr<QKeyEvent> Copy(const QKeyEvent& key) {
    return std::make_unique<QKeyEvent>(key.type(), key.key(), key.modifiers(), key.nativeScanCode(),
                                       key.nativeVirtualKey(), key.nativeModifiers(), key.text(),
                                       key.isAutoRepeat(), static_cast<quint16>(key.count()),
                                       key.device());
}

// The bridge's copy of a key keeps all but the device.
bool SameKey(const QKeyEvent& a, const QKeyEvent& b) {
    return a.type() == b.type() && a.key() == b.key() && a.modifiers() == b.modifiers() &&
           a.nativeScanCode() == b.nativeScanCode() &&
           a.nativeVirtualKey() == b.nativeVirtualKey() &&
           a.nativeModifiers() == b.nativeModifiers() && a.text() == b.text() &&
           a.isAutoRepeat() == b.isAutoRepeat() && a.count() == b.count();
}

bool IsKey(QEvent::Type type) {
    return type == QEvent::KeyPress || type == QEvent::KeyRelease;
}

// Input that may move the focus, which the keys before it must not see moved.
bool IsClick(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick;
}

} // namespace

TApplication::~TApplication() = default;

bool TApplication::notify(QObject* receiver, QEvent* event) {
    const QEvent::Type type = event->type();
    if (event->spontaneous() && receiver->isWindowType() && (IsKey(type) || IsClick(type)))
        return Arrive(receiver, event);
    if (!IsKey(type))
        return QApplication::notify(receiver, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (event == dispatching_ && receiver->isWidgetType())
        reached_ = true;
    if (!event->spontaneous() && receiver->isWindowType() &&
        std::find(own_.begin(), own_.end(), event) == own_.end())
        return HandedOn(receiver, key);
    if (event->spontaneous() && qobject_cast<TRzPasswordEdit*>(receiver))
        return DeliverOwn(receiver, key);
    return QApplication::notify(receiver, event);
}

// A key or click from the window system, at the window it came to.
bool TApplication::Arrive(QObject* window, QEvent* event) {
    Expire();
    // A key's release moves no focus, and comes before the bridge has answered for its press.
    if (event->type() != QEvent::KeyRelease)
        DeliverHeld();
    if (!IsKey(event->type()))
        return QApplication::notify(window, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (qobject_cast<TRzPasswordEdit*>(KeyReceiver(window)))
        return DeliverOwn(window, key);
    // A handler may run a nested event loop in which other keys come.
    const QEvent* const outer = dispatching_;
    const bool outerReached = reached_;
    dispatching_ = event;
    reached_ = false;
    const bool handled = QApplication::notify(window, event);
    const bool reached = reached_;
    dispatching_ = outer;
    reached_ = outerReached;
    // Not at a widget: the bridge holds it (a wait swallows it for good).
    if (!reached && !LiveWait::Busy())
        held_.push_back({window, Copy(*key), false, QDeadlineTimer(HeldForMs)});
    return handled;
}

bool TApplication::DeliverOwn(QObject* receiver, QKeyEvent* key) {
    const std::unique_ptr<QKeyEvent> own = Copy(*key);
    const bool handled = Send(receiver, own.get());
    key->setAccepted(own->isAccepted());
    return handled;
}

// A key of the program's own making, which is never taken for the bridge's copy.
bool TApplication::Send(QObject* receiver, QKeyEvent* key) {
    own_.push_back(key);
    const bool handled = QApplication::notify(receiver, key);
    own_.erase(std::find(own_.begin(), own_.end(), key));
    return handled;
}

// Every key the bridge still holds, in order, to the window it came to. A key's handler may run
// a nested event loop, which comes here again: each key is marked before it goes.
void TApplication::DeliverHeld() {
    for (;;) {
        const auto next = std::find_if(held_.begin(), held_.end(),
                                       [](const Held& held) { return !held.delivered; });
        if (next == held_.end())
            return;
        next->delivered = true;
        const QPointer<QObject> window = next->window;
        const std::unique_ptr<QKeyEvent> key = Copy(*next->key);
        if (window)
            Send(window, key.get());
    }
}

// A key the bridge hands on after its listeners have answered: dropped when it was delivered
// already, else delivered now. Keys held before it that it has not handed on were kept by a
// listener.
bool TApplication::HandedOn(QObject* window, QKeyEvent* key) {
    Expire();
    const auto match = std::find_if(held_.begin(), held_.end(), [&](const Held& held) {
        return held.window == window && SameKey(*held.key, *key);
    });
    if (match == held_.end())
        return QApplication::notify(window, key);
    const bool delivered = match->delivered;
    held_.erase(held_.begin(), match + 1);
    if (!delivered)
        return QApplication::notify(window, key);
    key->accept();
    return true;
}

void TApplication::Expire() {
    while (!held_.empty() && held_.front().expiry.hasExpired())
        held_.pop_front();
}
