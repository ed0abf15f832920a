#include "platform/TRzPasswordEdit.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class PasswordBoxAccessible : public QAccessibleWidget {
public:
    explicit PasswordBoxAccessible(QLineEdit* box)
        : QAccessibleWidget(box, QAccessible::EditableText) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.passwordEdit = true;
        state.editable = !static_cast<const QLineEdit*>(widget())->isReadOnly();
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Value ? QString() : QAccessibleWidget::text(kind);
    }

    // Its actions (focus) only: no text, editable text or value interface.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? QAccessibleWidget::interface_cast(type)
                                                    : nullptr;
    }
};

QAccessibleInterface* PasswordBoxFactory(const QString& className, QObject* object) {
    if (className != QLatin1String(TRzPasswordEdit::staticMetaObject.className()))
        return nullptr;
    return new PasswordBoxAccessible(static_cast<TRzPasswordEdit*>(object));
}

// Qt has one update handler; an event goes on to the platform's bridge through
// updateAccessibility with the handler out of the way. That repeats only a table's modelChange,
// which the program's models meet with resets alone, so a second one changes nothing.
void Deliver(QAccessibleEvent* event) {
    if (qobject_cast<TRzPasswordEdit*>(event->object())) {
        switch (event->type()) {
        case QAccessible::TextInserted:
        case QAccessible::TextRemoved:
        case QAccessible::TextUpdated:
        case QAccessible::ValueChanged:
            return; // they carry the text itself
        case QAccessible::TextCaretMoved:
        case QAccessible::TextSelectionChanged:
        case QAccessible::TextAttributeChanged:
        case QAccessible::TextColumnChanged:
            return; // about a text the box does not expose
        default:
            break;
        }
    }
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(Deliver);
}

} // namespace

TRzPasswordEdit::TRzPasswordEdit(QWidget* parent) : TRzEdit(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(PasswordBoxFactory);
        QAccessible::installUpdateHandler(Deliver);
        return true;
    }();
    Q_UNUSED(installed);
    // An event sent while the base classes were being built may have made a plain line edit's
    // interface for this box; the next query makes the password box's own.
    QAccessible::deleteAccessibleInterface(
        QAccessible::uniqueId(QAccessible::queryAccessibleInterface(this)));
    setEchoMode(Password);
}
