/*
 * Registers a fallback face and builds the font under one shared family name, so the substitution
 * applies to it.
 */
#include "platform/DesktopFont.h"

namespace {
const QString Family = QStringLiteral("MS Sans Serif");
}

void InstallFontSubstitutes() {
    QFont::insertSubstitution(Family, QStringLiteral("Liberation Sans"));
}

QFont DesktopFont() {
    QFont font(Family);
    font.setPixelSize(11); // height -11: 11-pixel characters
    font.setStyleHint(QFont::SansSerif);
    return font;
}
