#pragma once

#include <QColor>

// How well one colour reads on another: the contrast ratio of their relative luminances, from
// 1 (the same) to 21 (black on white), as accessibility guidelines measure it.
namespace Contrast {

// What normal text needs to be read comfortably.
inline constexpr double kReadable = 4.5;

double luminance(const QColor& color);
double ratio(const QColor& a, const QColor& b);

} // namespace Contrast
