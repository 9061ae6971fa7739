#pragma once

#include <QColor>
#include <QPalette>

// How well one colour reads on another: the contrast ratio of their relative luminances, from
// 1 (the same) to 21 (black on white), as accessibility guidelines measure it.
namespace Contrast {

// What normal text needs to be read comfortably.
inline constexpr double kReadable = 4.5;

double luminance(const QColor& color);
double ratio(const QColor& a, const QColor& b);

// The face text of this colour is drawn on: the palette's own face where the text reads on it,
// else the first colour of the palette on which it does (a dark theme and black text), else
// white or black.
QColor readableFace(const QColor& text, const QPalette& palette, QPalette::ColorRole face);

} // namespace Contrast
