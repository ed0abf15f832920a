#pragma once

#include <QIcon>
#include <QMessageBox>

// The message box's icons, drawn as shapes at the size and pixel ratio each use asks for, so that
// they stay sharp at any scale factor (the styles' own are 32-pixel pictures, scaled up).
// A null icon for NoIcon.
QIcon MessageBoxIcon(QMessageBox::Icon icon);
