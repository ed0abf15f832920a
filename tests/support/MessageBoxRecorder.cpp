/*
 * Swaps in a recording message box handler for the object's lifetime, so nested recorders must end
 * in reverse order.
 */
#include "tests/support/MessageBoxRecorder.h"

MessageBoxRecorder::MessageBoxRecorder() {
    previous = SetMessageBoxHandler(
        [this](QWidget* owner, const QString& text, const QString& caption, unsigned flags) {
            boxes.append({owner, text, caption, flags});
            // Runs before the answer is taken, so the hook can still queue one.
            if (whileOpen)
                whileOpen(boxes.back());
            return answers.isEmpty() ? Mb::IdOk : answers.takeFirst();
        });
}

MessageBoxRecorder::~MessageBoxRecorder() {
    SetMessageBoxHandler(previous);
}
