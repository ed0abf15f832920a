/*
 * Keeps a caption above a line edit. The label is the box's sibling, not its child, so each move
 * or resize has to place it again.
 */
#include "directory/TLabeledEdit.h"

#include <QLabel>

#include <climits>

namespace {

constexpr int LabelHeight = 13;
constexpr int LabelSpacing = 3;

} // namespace

TLabeledEdit::TLabeledEdit(const QString& caption, QWidget* parent)
    : QLineEdit(parent), label(new QLabel(caption, parent)) {
    // QLineEdit otherwise stops at 32767 characters.
    setMaxLength(INT_MAX);
    label->setBuddy(this);
    PlaceLabel();
}

void TLabeledEdit::moveEvent(QMoveEvent* event) {
    QLineEdit::moveEvent(event);
    PlaceLabel();
}

void TLabeledEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    PlaceLabel();
}

void TLabeledEdit::PlaceLabel() {
    // A box at y 272 gets its label at 272 - 13 - 3 = 256.
    label->setGeometry(x(), y() - LabelHeight - LabelSpacing, label->sizeHint().width(),
                       LabelHeight);
}
