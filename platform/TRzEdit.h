#pragma once

#include <QLineEdit>

// A one-line edit box with the flat frame and no length limit. setEchoMode(Password) shows every
// character as '*' and, set before the box is first shown, tells assistive technology nothing of
// its text (PasswordBoxAccessible.h).
class TRzEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TRzEdit(QWidget* parent = nullptr);
};
