/*
 * Sets up a line edit without Qt's default limit of 32767 characters.
 */
#include "platform/TRzEdit.h"

#include "platform/FlatFrameStyle.h"

#include <limits>

TRzEdit::TRzEdit(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(std::numeric_limits<int>::max());
    setStyle(FlatFrameStyle::Shared());
}
