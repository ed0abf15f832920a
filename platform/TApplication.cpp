#include "platform/TApplication.h"

#include "platform/TRzPasswordEdit.h"

#include <QKeyEvent>
#include <QWindow>

namespace {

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

} // namespace

bool TApplication::notify(QObject* receiver, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && event->spontaneous() &&
        qobject_cast<TRzPasswordEdit*>(KeyReceiver(receiver))) {
        const auto* key = static_cast<QKeyEvent*>(event);
        QKeyEvent own(type, key->key(), key->modifiers(), key->nativeScanCode(),
                      key->nativeVirtualKey(), key->nativeModifiers(), key->text(),
                      key->isAutoRepeat(), static_cast<quint16>(key->count()), key->device());
        const bool handled = QApplication::notify(receiver, &own);
        event->setAccepted(own.isAccepted());
        return handled;
    }
    return QApplication::notify(receiver, event);
}
