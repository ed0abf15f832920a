#pragma once

#include <QLineEdit>

// A one-line edit box with the flat frame and no length limit. setEchoMode(Password) shows every
// character as '*'.
class TRzEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TRzEdit(QWidget* parent = nullptr);
};
