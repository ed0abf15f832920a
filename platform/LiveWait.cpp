#include "platform/LiveWait.h"

#include "platform/Exceptions.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// What the operator's hand gives: eaten during a wait.
bool IsInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// Scrolling a list or a grid starts nothing and changes no box: the wheel over its rows and the
// pointer on its scroll bars are let through, so rows that stream in can be looked over.
bool Scrolls(QObject* watched, QEvent::Type type) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    if (type == QEvent::Wheel) {
        auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget());
        return view && view->viewport() == widget;
    }
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        break;
    default:
        return false;
    }
    if (!qobject_cast<QScrollBar*>(widget))
        return false;
    // A view's bars stand in a container of its own.
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
        if (qobject_cast<QAbstractItemView*>(up))
            return true;
    return false;
}

QWidget* NoticeHost() {
    if (QWidget* active = QApplication::activeWindow())
        return active;
    QWidget* host = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && (!host || window->isActiveWindow() || window->isModal()))
            host = window;
    return host;
}

// The lowest place in the host's client area, as near its middle as may be, where a notice of
// `size` covers none of its controls; nothing when there is none.
std::optional<QRect> FreePlace(const QWidget* host, QSize size) {
    constexpr int Margin = 4;
    std::vector<QRect> controls;
    for (const QWidget* child : host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && child->isVisible())
            controls.push_back(child->geometry());
    const int w = size.width();
    const int middle = host->width() / 2;
    for (int y = host->height() - size.height() - Margin; y >= Margin; --y) {
        // The free stretches of this band, between the controls it meets.
        std::vector<std::pair<int, int>> taken;
        for (const QRect& control : controls)
            if (control.top() < y + size.height() && control.bottom() >= y)
                taken.emplace_back(control.left(), control.right());
        std::sort(taken.begin(), taken.end());
        taken.emplace_back(host->width() - Margin, host->width());
        std::optional<int> best;
        int from = Margin;
        for (const auto& [left, right] : taken) {
            if (left - from >= w) {
                const int x = std::clamp(middle - w / 2, from, left - w);
                if (!best || std::abs(x + w / 2 - middle) < std::abs(*best + w / 2 - middle))
                    best = x;
            }
            from = std::max(from, right + 1);
        }
        if (best)
            return QRect(*best, y, w, size.height());
    }
    return std::nullopt;
}

// Just below the host's frame, or above it where the screen ends below; inside the screen.
QRect PlaceOutside(const QWidget* host, QSize size) {
    constexpr int Gap = 4;
    const QRect frame = host->frameGeometry();
    const QRect screen = host->screen()->availableGeometry();
    QRect place(QPoint(frame.center().x() - size.width() / 2, frame.bottom() + 1 + Gap), size);
    if (place.bottom() > screen.bottom())
        place.moveBottom(frame.top() - 1 - Gap);
    place.moveLeft(std::clamp(place.left(), screen.left(),
                              std::max(screen.left(), screen.right() + 1 - size.width())));
    place.moveTop(std::clamp(place.top(), screen.top(),
                             std::max(screen.top(), screen.bottom() + 1 - size.height())));
    return place;
}

// A button pressed during the wait and not yet released: an animated click (input is swallowed),
// whose click comes from the button's timer after the wait. Its signals are held until that timer
// has gone off, so the press starts nothing.
class PendingClick : public QObject {
public:
    explicit PendingClick(QAbstractButton* button) : QObject(button) {
        button->blockSignals(true);
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer)
            QTimer::singleShot(0, this, [this, button = static_cast<QAbstractButton*>(watched)] {
                button->blockSignals(false);
                deleteLater();
            });
        return false;
    }
};

void DropPendingClick(QAbstractButton* button) {
    new PendingClick(button);
}

// One wait at a time, and none while an abandoned action ends.
bool waiting = false;
bool ending = false;

} // namespace

LiveWait::~LiveWait() {
    delete notice_;
}

bool LiveWait::Busy() {
    return waiting || ending;
}

void LiveWait::RefuseModal() {
    if (Busy())
        throw EAbort();
}

void LiveWait::Wake() {
    woken_ = true;
    if (loop_)
        loop_->quit();
}

void LiveWait::Abandon() {
    if (abandoned_)
        return;
    abandoned_ = true;
    abandon_();
    if (loop_)
        loop_->quit();
}

void LiveWait::Run(const std::function<bool()>& finished, const std::function<void()>& abandon) {
    RefuseModal();
    waiting = true;
    const auto done = qScopeGuard([] { waiting = false; });
    if (finished())
        return;
    abandon_ = abandon;
    QEventLoop loop;
    loop_ = &loop;
    QTimer notice;
    notice.setSingleShot(true);
    connect(&notice, &QTimer::timeout, this, &LiveWait::ShowNotice);
    notice.start(1000);
    for (QWidget* window : QApplication::topLevelWidgets())
        for (QLineEdit* box : window->findChildren<QLineEdit*>())
            connect(box, &QLineEdit::textChanged, this, [box, held = box->text()] {
                if (box->text() == held)
                    return;
                const QSignalBlocker quiet(box);
                box->setText(held);
            });
    // Assistive technology presses a button as an animated click: pressed now, clicked 100 ms
    // later, possibly after the wait.
    std::vector<QPointer<QAbstractButton>> pressed;
    for (QWidget* window : QApplication::topLevelWidgets())
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            connect(button, &QAbstractButton::pressed, this,
                    [&pressed, button] { pressed.emplace_back(button); });
            connect(button, &QAbstractButton::released, this,
                    [&pressed, button] { std::erase(pressed, button); });
        }
    qApp->installEventFilter(this);
    // Quitting the application ends every running loop: the wait is abandoned then.
    while (!woken_ && !abandoned_) {
        loop.exec();
        if (!woken_)
            Abandon();
    }
    qApp->removeEventFilter(this);
    loop_ = nullptr;
    delete notice_;
    for (QAbstractButton* button : pressed)
        if (button)
            DropPendingClick(button);
    if (!closing_)
        return;
    // The window closes from the loop the action was started in, once it has ended; until then
    // nothing of the action may open a window or wait again.
    ending = true;
    QTimer::singleShot(0, qApp, [window = closing_] {
        ending = false;
        if (window)
            window->close();
    });
    throw EAbort();
}

bool LiveWait::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool windowClose = type == QEvent::Close && watched->isWidgetType() &&
                             static_cast<QWidget*>(watched)->isWindow();
    if (!windowClose && (!IsInput(type) || Scrolls(watched, type)))
        return false;
    const bool esc =
        type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    if (windowClose) {
        event->ignore();
        if (!closing_)
            closing_ = static_cast<QWidget*>(watched);
    }
    if (esc || windowClose)
        Abandon();
    return true;
}

void LiveWait::ShowNotice() {
    QWidget* host = NoticeHost();
    if (!host)
        return;
    auto* label =
        new QLabel(QStringLiteral("Ожидание ответа сервера… Esc — прекратить ожидание"), host);
    label->setObjectName(QLatin1String(NoticeName));
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::ToolTipBase);
    label->setForegroundRole(QPalette::ToolTipText);
    label->setFrameShape(QFrame::Box);
    label->setMargin(4);
    label->setAlignment(Qt::AlignCenter);
    label->adjustSize();
    label->setAccessibleName(label->text());
    if (const std::optional<QRect> place = FreePlace(host, label->size())) {
        label->setGeometry(*place);
    } else {
        // A window with no room for it: the notice stands beside it as a tool tip does.
        label->setWindowFlags(Qt::ToolTip | Qt::WindowDoesNotAcceptFocus);
        label->setAttribute(Qt::WA_ShowWithoutActivating);
        label->setGeometry(PlaceOutside(host, label->size()));
    }
    label->show();
    label->raise();
    notice_ = label;
}
