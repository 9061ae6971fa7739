/*
 * Computes relative luminance from sRGB channels, the contrast ratio of two colours from it, and
 * picks a face on which text of a given colour reaches kReadable.
 */
#include "ui/Contrast.h"

#include <algorithm>
#include <cmath>

namespace Contrast {

double luminance(const QColor& color)
{
    const auto channel = [](double c) {
        // Undoes sRGB gamma: 0.5 gives (0.555 / 1.055)^2.4 ≈ 0.214, while very dark values are
        // only scaled linearly.
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

double ratio(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    // The 0.05 offset keeps pure black from dividing by zero: white against black gives 1.05 /
    // 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableFace(const QColor& text, const QPalette& palette, QPalette::ColorRole face)
{
    for (const QColor& candidate :
         {palette.color(face), palette.color(QPalette::Base), palette.color(QPalette::Button),
          palette.color(QPalette::ButtonText), palette.color(QPalette::Text), QColor(Qt::white),
          QColor(Qt::black)}) {
        if (ratio(candidate, text) >= kReadable)
            return candidate;
    }
    // Nothing reached kReadable, not even white or black, so whichever of the two contrasts more
    // is taken.
    return ratio(Qt::white, text) >= ratio(Qt::black, text) ? QColor(Qt::white) : QColor(Qt::black);
}

} // namespace Contrast
