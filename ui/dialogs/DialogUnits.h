#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QSize>
#include <QString>

// Sizes given in dialog units, as dialog templates measure them: a horizontal unit is a quarter
// of the font's average character width, a vertical one an eighth of its height. The dialogs
// keep their proportions with whatever font the desktop gives them.
class DialogUnits
{
public:
    explicit DialogUnits(const QFont& font)
    {
        const QFontMetrics metrics(font);
        const QString letters =
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        m_baseX = (metrics.horizontalAdvance(letters) + 26) / 52;
        m_baseY = metrics.height();
    }

    int x(int units) const { return units * m_baseX / 4; }
    int y(int units) const { return units * m_baseY / 8; }
    QSize size(int cx, int cy) const { return {x(cx), y(cy)}; }

private:
    int m_baseX = 6;
    int m_baseY = 13;
};
