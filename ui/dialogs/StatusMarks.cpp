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

} // namespace

QSize size()
{
    return {32, 16};
}

QIcon icon(int mark)
{
    const bool green = mark == Green;
    const QColor light = green ? QColor(0, 220, 0) : QColor(240, 0, 0);
    const QColor dark = green ? QColor(0, 110, 0) : QColor(130, 0, 0);
    QIcon result;
    for (qreal ratio : {1.0, 2.0})
        result.addPixmap(ball(light, dark, ratio));
    return result;
}

} // namespace StatusMarks
