#pragma once

#include "notes/CharFormat.h"

#include <QColor>
#include <QFont>
#include <QString>

// The platform-neutral LOGFONT of a note font: what the font dialog edits and what the
// 60-byte record converts to and from. Heights are in pixels at the screen's resolution; a
// negative height is the character height, a positive one the cell height.
struct LogFont
{
    qint32 lfHeight = 0;
    qint32 lfWidth = 0;
    qint32 lfEscapement = 0;
    qint32 lfOrientation = 0;
    qint32 lfWeight = 0; // 100..900; 700 is bold, 0 the default weight
    quint8 lfItalic = 0;
    quint8 lfUnderline = 0;
    quint8 lfStrikeOut = 0;
    quint8 lfCharSet = 0;
    quint8 lfOutPrecision = 0;
    quint8 lfClipPrecision = 0;
    quint8 lfQuality = 0;
    quint8 lfPitchAndFamily = 0;
    QString lfFaceName; // at most 31 characters

    bool operator==(const LogFont&) const = default;
};

// One font of a note: a font and a text colour. Stored and exchanged as a 60-byte record,
// converted at the screen's vertical resolution.
class CFonte
{
public:
    CFonte(); // "MS Sans Serif", height -11, weight 400, black
    virtual ~CFonte();
    CFonte(const CFonte& other);
    CFonte& operator=(const CFonte& other); // CopyFrom

    // The default LOGFONT: every field zero but height -11, weight 400, "MS Sans Serif".
    static LogFont defaultLogFont();

    // A live font for painting. A face this system lacks keeps its name here and displays
    // through the font substitution of the system.
    const QFont& GetFont() const { return m_qfont; }
    quint32 GetColor() const { return m_crColor; } // COLORREF 0x00BBGGRR
    QColor color() const;

    void SetCharFormat(const CharFormat& cf);
    CharFormat GetCharFormat() const;
    void SetLogFont(const LogFont& lf, quint32 color);
    LogFont GetLogFont() const { return m_logFont; }
    void CopyFrom(const CFonte& other);

    // The screen's vertical resolution R used by every conversion: the primary screen's
    // logical DPI, 96 without a screen. Tests set it; 0 restores the screen's.
    static int screenResolution();
    static void setScreenResolutionOverride(int dpi);

    // a × b / c with a 64-bit intermediate, rounded to nearest, halves away from zero.
    static qint32 MulDiv(qint32 a, qint32 b, qint32 c);

    // LOGFONT <-> QFont, shared with the font dialog.
    static QFont toQFont(const LogFont& lf);
    static LogFont fromQFont(const QFont& font);

private:
    void rebuild();

    LogFont m_logFont;
    QFont m_qfont;
    quint32 m_crColor = 0;
};

// COLORREF 0x00BBGGRR <-> QColor.
QColor colorFromRef(quint32 colorRef);
quint32 colorToRef(const QColor& color);
