/*
 * Computes contrast from the luminance of two colours and tries the 256 lightness steps of a hue
 * for the nearest shade that meets its backdrops.
 */
#include "platform/ReadableColor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Undoes the sRGB curve for a channel in 0..1, as luminance is a sum of linear light.
double Linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& color) {
    return 0.2126 * Linear(color.redF()) + 0.7152 * Linear(color.greenF()) +
           0.0722 * Linear(color.blueF());
}

// How far the shade falls short of its worst backdrop: at least 1 when it has them all.
double Fit(const QColor& shade, std::initializer_list<Backdrop> backdrops) {
    // Contrasts of 6 and 3 where 4.5 is needed give 1.33 and 0.67, so the result is 0.67: not met.
    double worst = 1e9;
    for (const Backdrop& backdrop : backdrops)
        worst = std::min(worst, ContrastRatio(shade, backdrop.color) / backdrop.ratio);
    return worst;
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableShade(const QColor& family, std::initializer_list<Backdrop> backdrops) {
    const QColor hsl = family.toHsl();
    const int hue = hsl.hslHue(), saturation = hsl.hslSaturation(), lightness = hsl.lightness();
    QColor nearest, best;
    int nearestDistance = 256;
    double bestFit = -1;
    for (int l = 0; l <= 255; ++l) {
        const QColor shade = QColor::fromHsl(hue, saturation, l).toRgb();
        const double fit = Fit(shade, backdrops);
        // The strict comparison keeps the darker of two equally distant shades, as it is met
        // first.
        if (fit >= 1 && std::abs(l - lightness) < nearestDistance) {
            nearest = shade;
            nearestDistance = std::abs(l - lightness);
        }
        if (fit > bestFit) {
            bestFit = fit;
            best = shade;
        }
    }
    return nearest.isValid() ? nearest : best;
}
