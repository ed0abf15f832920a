#pragma once

#include "platform/MessageBox.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// Replaces the real message box while it lives: records every box and answers from a script.
class MessageBoxRecorder {
public:
    struct Box {
        QPointer<QWidget> owner;
        QString text;
        QString caption;
        unsigned flags;
    };

    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    void AnswerNext(int result) { answers.append(result); } // queued; Mb::IdOk once empty
    QList<Box> boxes;
    // Runs while a box is "open", after it is recorded: a second operator acting meanwhile.
    std::function<void(const Box&)> whileOpen;

private:
    QList<int> answers;
    MessageBoxHandler previous;
};
