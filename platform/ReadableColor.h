#pragma once

#include <QColor>

#include <initializer_list>

// The contrast ratio of two colours as WCAG 2 reckons it: 1 for the same colour, 21 for black
// on white.
double ContrastRatio(const QColor& a, const QColor& b);

// A background text is drawn on, and the contrast the text needs there.
struct Backdrop {
    QColor color;
    double ratio;
};

// The shade of `family` (its hue and saturation, the lightness moved as little as it takes) that
// has the contrast each backdrop needs; when no shade has, the one that comes nearest.
QColor ReadableShade(const QColor& family, std::initializer_list<Backdrop> backdrops);
