#include "platform/DesktopFont.h"

#include <QStringList>

namespace {
const QString Family = QStringLiteral("MS Sans Serif");
}

void InstallFontSubstitutes() {
    // Qt draws no bitmap faces, and "MS Sans Serif" is one: its TrueType successor, on every
    // Windows 10 and 11, stands in, or Tahoma, the dialog face of "MS Shell Dlg 2" (Wine has it).
    QFont::insertSubstitutions(
        Family, QStringList{QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Tahoma")});
}

QFont DesktopFont() {
    QFont font(Family);
    font.setPixelSize(11); // height -11: 11-pixel characters
    font.setStyleHint(QFont::SansSerif);
    return font;
}
