/*
 * Finds where a note's stored rectangle shows on the screens. The size is clamped between the note
 * minimum and the largest screen, and the position to plus or minus 1,000,000, so the conversion
 * to int cannot overflow. The rectangle stays where it is when enough of its title bar lies on one
 * screen; otherwise it moves wholly onto the nearest screen. apart steps a corner diagonally until
 * no taken corner matches it exactly.
 */
#include "ui/note/NotePlacement.h"

#include "ui/note/CNoteBaseDlg.h"

#include <QGuiApplication>
#include <QPoint>
#include <QScreen>

#include <algorithm>

namespace NotePlacement {

QRect visibleGeometry(qint64 left, qint64 top, qint64 right, qint64 bottom,
                      const QList<QRect>& screens)
{
    qint64 width = right - left, height = bottom - top;
    qint64 maxWidth = 0, maxHeight = 0;
    for (const QRect& s : screens) {
        maxWidth = std::max<qint64>(maxWidth, s.width());
        maxHeight = std::max<qint64>(maxHeight, s.height());
    }
    // With no screens known, sizes are capped at 4096 and the rectangle is returned unchecked.
    if (screens.isEmpty()) {
        maxWidth = 4096;
        maxHeight = 4096;
    }
    // The std::max keeps clamp's bounds ordered when every screen is smaller than the note
    // minimum.
    width = std::clamp<qint64>(width, CNoteBaseDlg::kMinWidth,
                               std::max<qint64>(maxWidth, CNoteBaseDlg::kMinWidth));
    height = std::clamp<qint64>(height, CNoteBaseDlg::kMinHeight,
                                std::max<qint64>(maxHeight, CNoteBaseDlg::kMinHeight));
    // Positions far outside any screen are brought near before int arithmetic.
    left = std::clamp<qint64>(left, -1'000'000, 1'000'000);
    top = std::clamp<qint64>(top, -1'000'000, 1'000'000);
    QRect rect{int(left), int(top), int(width), int(height)};
    if (screens.isEmpty())
        return rect;

    const QRect titleBar(rect.left(), rect.top(), rect.width(), CNoteBaseDlg::kTitleBarHeight);
    for (const QRect& s : screens) {
        const QRect seen = s.intersected(titleBar);
        // A 300-wide note needs at least 40 by 10 of its title bar on a single screen; a note
        // narrower than 40 needs its whole width.
        if (seen.width() >= std::min(kVisibleWidth, rect.width()) &&
            seen.height() >= std::min(kVisibleHeight, titleBar.height()))
            return rect;
    }
    // Onto the screen nearest to where it was meant to be, whole.
    const QRect* nearest = &screens.first();
    qint64 best = -1;
    for (const QRect& s : screens) {
        // Distance from the note's top-left corner to the screen, zero when the corner lies
        // inside; on a tie the earlier screen wins.
        const qint64 dx =
            std::max<qint64>({0, s.left() - qint64(rect.left()), qint64(rect.left()) - s.right()});
        const qint64 dy =
            std::max<qint64>({0, s.top() - qint64(rect.top()), qint64(rect.top()) - s.bottom()});
        const qint64 distance = dx * dx + dy * dy;
        if (best < 0 || distance < best) {
            best = distance;
            nearest = &s;
        }
    }
    const QRect& s = *nearest;
    // QRect's right edge is inclusive, hence the +1; a note wider than the screen is pinned to its
    // left edge.
    rect.moveLeft(
        std::clamp(rect.left(), s.left(), std::max(s.left(), s.right() + 1 - rect.width())));
    rect.moveTop(
        std::clamp(rect.top(), s.top(), std::max(s.top(), s.bottom() + 1 - rect.height())));
    return rect;
}

QRect visibleGeometry(qint64 left, qint64 top, qint64 right, qint64 bottom)
{
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    return visibleGeometry(left, top, right, bottom, screens);
}

QPoint apart(QPoint wanted, const QList<QPoint>& taken, int step)
{
    QPoint at = wanted;
    // Each step lands on another taken corner or ends: never more steps than corners.
    for (qsizetype i = 0; i <= taken.size() && taken.contains(at); ++i)
        at += QPoint(step, step);
    return at;
}

} // namespace NotePlacement
