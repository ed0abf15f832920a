#include "TRzEdit.h"

#include "FlatFrameStyle.h"
#include "PasswordBoxAccessible.h"

#include <QAccessible>

#include <limits>

TRzEdit::TRzEdit(QWidget* parent) : QLineEdit(parent) {
    static const bool accessibleInstalled =
        (QAccessible::installFactory(PasswordBoxAccessibleFactory), true);
    Q_UNUSED(accessibleInstalled);
    setMaxLength(std::numeric_limits<int>::max());
    setStyle(FlatFrameStyle::Shared());
}
