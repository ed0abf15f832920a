#include "platform/LiveWait.h"

#include "platform/Exceptions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTimer>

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

QWidget* NoticeHost() {
    if (QWidget* active = QApplication::activeWindow())
        return active;
    QWidget* host = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && (!host || window->isActiveWindow() || window->isModal()))
            host = window;
    return host;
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
    if (!windowClose && !IsInput(type))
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
    const int width = std::min(host->width() - 8, std::max(label->width(), host->width() / 2));
    label->setGeometry((host->width() - width) / 2, host->height() - label->height() - 4, width,
                       label->height());
    label->setAccessibleName(label->text());
    label->show();
    label->raise();
    notice_ = label;
}
