#include "DesktopFont.h"

#include <QStringList>

namespace {
const QString Family = QStringLiteral("MS Sans Serif");
}

void InstallFontSubstitutes() {
    // Windows has the face itself (or maps it to Microsoft Sans Serif); these stand in only
    // where a system has neither.
    QFont::insertSubstitutions(
        Family, QStringList{QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Tahoma")});
}

QFont DesktopFont() {
    QFont font(Family);
    font.setPixelSize(11); // height -11: 11-pixel characters
    font.setStyleHint(QFont::SansSerif);
    return font;
}
