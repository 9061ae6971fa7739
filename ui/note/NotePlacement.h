#pragma once

#include <QList>
#include <QRect>

// Where a note with a stored rectangle shows: the rectangle itself when it is sensible, else
// the nearest place within the screens. The stored rectangle itself is not changed; a note
// from another computer may carry anything, even a window larger than every screen.
namespace NotePlacement {

// The least part of the title bar that must lie on a screen for the note to be reachable.
inline constexpr int kVisibleWidth = 40;
inline constexpr int kVisibleHeight = 10;

// left, top, right, bottom as stored (any 32-bit values); screens are available areas.
QRect visibleGeometry(qint64 left, qint64 top, qint64 right, qint64 bottom,
                      const QList<QRect>& screens);
// The same against the screens of the running application.
QRect visibleGeometry(qint64 left, qint64 top, qint64 right, qint64 bottom);

// Where a note meant to have its top-left corner at wanted shows so as not to hide a note
// whose corner is exactly there: one step lower and to the right, as many times as needed.
// Corners merely near one another are left alone.
QPoint apart(QPoint wanted, const QList<QPoint>& taken, int step);

} // namespace NotePlacement
