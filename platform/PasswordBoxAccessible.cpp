/*
 * Gives assistive technology an interface to a line edit that reports a password field's state and
 * leaves its value blank. The factory decides by the echo mode at the moment it is asked.
 */
#include "PasswordBoxAccessible.h"

#include <QAccessibleWidget>
#include <QLineEdit>

namespace {

class PasswordBoxAccessible : public QAccessibleWidget {
public:
    explicit PasswordBoxAccessible(QLineEdit* box)
        : QAccessibleWidget(box, QAccessible::EditableText) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.passwordEdit = true;
        state.editable = !static_cast<const QLineEdit*>(widget())->isReadOnly();
        state.selectableText = false;
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return {};
        return QAccessibleWidget::text(kind);
    }

    // No text, editable text or value interface: nothing to read, select or copy.
    void* interface_cast(QAccessible::InterfaceType) override { return nullptr; }
};

} // namespace

QAccessibleInterface* PasswordBoxAccessibleFactory(const QString&, QObject* object) {
    auto* box = qobject_cast<QLineEdit*>(object);
    // Null means this factory does not serve the object, and Qt goes on to its other factories.
    if (!box || box->echoMode() == QLineEdit::Normal)
        return nullptr;
    return new PasswordBoxAccessible(box);
}
