#pragma once

#include <QFont>

// The windows' font: "MS Sans Serif" 8 pt at 96 dpi. On Linux that face is not installed, so it is
// mapped to the metric-compatible Liberation Sans, whose widths match the window's design; Windows
// has the face of its own.
void InstallFontSubstitutes();
QFont DesktopFont();
