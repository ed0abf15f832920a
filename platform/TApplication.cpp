#include "platform/TApplication.h"

#include "platform/TRzPasswordEdit.h"

#include <QKeyEvent>

bool TApplication::notify(QObject* receiver, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && event->spontaneous() &&
        qobject_cast<TRzPasswordEdit*>(receiver)) {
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
