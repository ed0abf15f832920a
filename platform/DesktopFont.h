#pragma once

#include <QFont>

// The windows' font: "MS Sans Serif" 8 pt at 96 dpi. That face is not installed here, so it is
// mapped to the metric-compatible Liberation Sans, whose widths match the window's design.
void InstallFontSubstitutes();
QFont DesktopFont();
