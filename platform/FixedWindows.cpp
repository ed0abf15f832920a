#include "platform/FixedWindows.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

// On X11 a fixed size is a size hint (minimum = maximum), and window managers offer and do no
// maximising or resizing of such a window; one that does anyway is undone below.
//
// A Wayland compositor may maximise any window (weston does, from its key binding and from the
// maximise button Qt draws on every window), and then the protocol wants the window to take
// exactly the size it was given: Qt keeps a window within its maximum size, the compositor takes
// that for a protocol error and cuts the connection, and the program ends with the texts typed.
// The windows could instead run through XWayland, but that only moves the fault to whoever sets
// QT_QPA_PLATFORM=wayland and loses the Wayland app_id. So on Wayland no window tells the
// compositor a maximum size, nor keeps to one: a fixed window takes the size it is given, which
// is always allowed, and then asks to be a normal window of its own size again, as on X11.
namespace {

constexpr Qt::WindowStates Enlarged = Qt::WindowMaximized | Qt::WindowFullScreen;

class FixedWindowKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::LayoutRequest &&
            type != QEvent::WindowStateChange && type != QEvent::Resize)
            return false;
        auto* window = qobject_cast<QWidget*>(object);
        if (!window || !window->isWindow())
            return false;
        // A widget hands its maximum to its window whenever it fixes its size, a message box on
        // showing and on laying itself out, after this filter has seen the event.
        if (type == QEvent::Show || type == QEvent::LayoutRequest) {
            if (OnWayland())
                QTimer::singleShot(0, window, [window] {
                    if (QWindow* handle = window->windowHandle())
                        handle->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
                });
            return false;
        }
        if (window->minimumSize() != window->maximumSize())
            return false;
        if (type == QEvent::WindowStateChange && (window->windowState() & Enlarged))
            QTimer::singleShot(
                0, window, [window] { window->setWindowState(window->windowState() & ~Enlarged); });
        else if (type == QEvent::Resize && !(window->windowState() & Enlarged) &&
                 window->size() != window->minimumSize())
            // At once, not queued: weston sends the last size of a resize drag again with every
            // click that activates the window, and a click handled at that size misses the close
            // button Qt draws at the window's edge.
            window->resize(window->minimumSize());
        return false;
    }

private:
    static bool OnWayland() {
        return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    }
};

} // namespace

void HoldFixedWindows() {
    qApp->installEventFilter(new FixedWindowKeeper(qApp));
}
