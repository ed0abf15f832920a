#include "MessageBoxRecorder.h"

MessageBoxRecorder::MessageBoxRecorder() {
    previous = SetMessageBoxHandler(
        [this](QWidget* owner, const QString& text, const QString& caption, unsigned flags) {
            boxes.append({owner, text, caption, flags});
            return answers.isEmpty() ? Mb::IdOk : answers.takeFirst();
        });
}

MessageBoxRecorder::~MessageBoxRecorder() {
    SetMessageBoxHandler(previous);
}
