/*
 * Refits the label after its caption or font changes.
 */
#include "platform/TRzLabel.h"

#include <QEvent>

TRzLabel::TRzLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
    // Keeps a caption that looks like HTML from being rendered as such.
    setTextFormat(Qt::PlainText);
    adjustSize();
}

void TRzLabel::SetCaption(const QString& caption) {
    setText(caption);
    adjustSize();
}

void TRzLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        adjustSize();
}
