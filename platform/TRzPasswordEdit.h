#pragma once

#include "platform/TRzEdit.h"

// A TRzEdit for a password: every character shown as '*', and assistive technology told nothing
// of the text. It sees the box's name, description, role and state only: no text, selection or
// value to read and no text to copy or cut; and the text events Qt sends for every line edit,
// with the typed text, password or not, never leave the program.
class TRzPasswordEdit : public TRzEdit {
    Q_OBJECT
public:
    explicit TRzPasswordEdit(QWidget* parent = nullptr);
};
