#pragma once

#include <QAccessible>

class QWidget;

// Tells assistive technology what `widget` is: a plain widget reads as a "filler", so a window
// made of one says it is a frame (QAccessible::Window) or a dialog (QAccessible::Dialog).
void SetAccessibleRole(QWidget* widget, QAccessible::Role role);
