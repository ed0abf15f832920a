#include "DesktopFont.h"

namespace {
const QString Family = QStringLiteral("MS Sans Serif");
}

void InstallFontSubstitutes() {
    // The system's own face where it has one; its TrueType successor, on every Windows 10 and
    // 11, where it has not.
    QFont::insertSubstitution(Family, QStringLiteral("Microsoft Sans Serif"));
}

QFont DesktopFont() {
    QFont font(Family);
    font.setPixelSize(11); // height -11: 11-pixel characters
    font.setStyleHint(QFont::SansSerif);
    return font;
}
