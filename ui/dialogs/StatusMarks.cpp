#include "ui/dialogs/StatusMarks.h"

#include <QPainter>
#include <QPixmap>
#include <QRadialGradient>

namespace StatusMarks {

namespace {

QPixmap ball(const QColor& light, const QColor& dark, qreal ratio)
{
    const QSize logical = size();
    QPixmap pixmap(logical * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A ball of 12 pixels, centred in the left half; the right half stays clear.
    const QRectF r(2, 2, 12, 12);
    QRadialGradient shade(r.left() + 4, r.top() + 4, 9);
    shade.setColorAt(0, Qt::white);
    shade.setColorAt(0.35, light);
    shade.setColorAt(1, dark);
    painter.setPen(QPen(dark.darker(130), 0.8));
    painter.setBrush(shade);
    painter.drawEllipse(r);
    return pixmap;
}

// The mark of a computer seen now, in the right half.
void drawPresent(QPixmap& pixmap)
{
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 40, 40);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    const QPointF centre(20, 12);
    painter.drawEllipse(centre, 1.8, 1.8);
    painter.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Quarter arcs opening to the upper right (angles in sixteenths of a degree).
    for (qreal radius : {5.0, 9.0})
        painter.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 0,
                        90 * 16);
}

} // namespace

QSize size()
{
    return {32, 16};
}

QIcon icon(int mark, bool present)
{
    const bool green = mark == Green;
    const QColor light = green ? QColor(0, 220, 0) : QColor(240, 0, 0);
    const QColor dark = green ? QColor(0, 110, 0) : QColor(130, 0, 0);
    QIcon result;
    for (qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap = ball(light, dark, ratio);
        if (present)
            drawPresent(pixmap);
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace StatusMarks
