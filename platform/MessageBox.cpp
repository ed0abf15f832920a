#include "platform/MessageBox.h"

#include "platform/LiveWait.h"
#include "platform/MessageBoxIcons.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QWidget>

#include <utility>

namespace {

MessageBoxHandler& CurrentHandler() {
    static MessageBoxHandler handler;
    return handler;
}

QMessageBox::Icon IconFor(unsigned flags) {
    if (flags & Mb::IconError)
        return QMessageBox::Critical;
    if (flags & Mb::IconQuestion)
        return QMessageBox::Question;
    if (flags & Mb::IconInformation)
        return QMessageBox::Information;
    return QMessageBox::NoIcon;
}

// The box's icons drawn sharp at any scale; everything else as the application's style has it.
class ShapeIconStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap standard, const QStyleOption* option,
                       const QWidget* widget) const override {
        switch (standard) {
        case SP_MessageBoxCritical:
            return MessageBoxIcon(QMessageBox::Critical);
        case SP_MessageBoxQuestion:
            return MessageBoxIcon(QMessageBox::Question);
        case SP_MessageBoxInformation:
            return MessageBoxIcon(QMessageBox::Information);
        default:
            return QProxyStyle::standardIcon(standard, option, widget);
        }
    }
};

int ShowRealBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) {
    const bool okCancel = (flags & 0xF) == Mb::OkCancel;
    const bool systemModal = (flags & Mb::SystemModal) != 0;

    // The box disables what it is modal to; like the desktop's own box, it hands the activation
    // and the focus back to where they were when it closes.
    const QPointer<QWidget> active = QApplication::activeWindow();
    const QPointer<QWidget> focus = QApplication::focusWidget();

    QMessageBox box(QMessageBox::NoIcon, caption, text,
                    okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, owner);
    auto* iconStyle = new ShapeIconStyle;
    iconStyle->setParent(&box);
    box.setStyle(iconStyle);
    box.setIcon(IconFor(flags));
    box.setTextFormat(Qt::PlainText);
    // The desktop's own Russian captions; Qt's translation leaves "OK" in Latin letters.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("ОК"));
    if (okCancel)
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("Отмена"));
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(okCancel ? QMessageBox::Cancel : QMessageBox::Ok);
    box.setWindowModality(owner && !systemModal ? Qt::WindowModal : Qt::ApplicationModal);
    if (systemModal)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
    const bool ok = box.clickedButton() == box.button(QMessageBox::Ok);

    if (active) {
        active->activateWindow();
        if (focus && focus->window() == active)
            focus->setFocus(Qt::ActiveWindowFocusReason);
    }
    return ok || !okCancel ? Mb::IdOk : Mb::IdCancel;
}

} // namespace

int ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) {
    // Nothing could answer a box while a wait holds the input.
    LiveWait::RefuseModal();
    if (const MessageBoxHandler& handler = CurrentHandler())
        return handler(owner, text, caption, flags);
    return ShowRealBox(owner, text, caption, flags);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    return std::exchange(CurrentHandler(), std::move(handler));
}
