/*
 * Keeps one note font as a LogFont, a QFont built from it and a COLORREF colour, and converts
 * among LogFont, CharFormat and QFont. Every setter replaces m_logFont and then calls rebuild, so
 * m_qfont always follows it. CharFormat heights are in twentieths of a point and become pixel
 * heights through MulDiv at screenResolution, which prefers a test override, then the primary
 * screen's logical DPI, then 96. Copies go through GetCharFormat and SetCharFormat.
 */
#include "ui/note/CFonte.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Atomic so the override can be set from any thread; zero means no override.
std::atomic<int> s_resolutionOverride{0};

constexpr int kFaceNameChars = 31;
constexpr int kDefaultResolution = 96;
// Family nibble of lfPitchAndFamily.
constexpr quint8 kFamilyRoman = 0x10, kFamilySwiss = 0x20, kFamilyModern = 0x30,
                 kFamilyScript = 0x40, kFamilyDecorative = 0x50;

QGuiApplication* guiApp()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

qint32 clampToInt32(qint64 v)
{
    // Keeps 64-bit intermediates such as a negated qint32 minimum within qint32 instead of
    // wrapping.
    return qint32(std::clamp<qint64>(v, std::numeric_limits<qint32>::min(),
                                     std::numeric_limits<qint32>::max()));
}

// Notes written on Windows name faces that other systems rarely have; the names stay in the
// record and these families display them.
void installSubstitutions()
{
    // A function-local static is initialised once, so the substitutions are inserted only on the
    // first call.
    static const bool installed = [] {
        QFont::insertSubstitutions(
            u"MS Sans Serif"_s,
            {u"Microsoft Sans Serif"_s, u"Liberation Sans"_s, u"DejaVu Sans"_s, u"Sans Serif"_s});
        QFont::insertSubstitutions(u"Comic Sans MS"_s,
                                   {u"Comic Neue"_s, u"Comic Sans"_s, u"DejaVu Sans"_s});
        return true;
    }();
    Q_UNUSED(installed);
}

QFont::StyleHint styleHintFor(quint8 pitchAndFamily)
{
    // Only the high nibble is the family; the pitch bits are ignored, so 0x22 gives SansSerif.
    switch (pitchAndFamily & 0xF0) {
    case kFamilyRoman:
        return QFont::Serif;
    case kFamilySwiss:
        return QFont::SansSerif;
    case kFamilyModern:
        return QFont::TypeWriter;
    case kFamilyScript:
        return QFont::Cursive;
    case kFamilyDecorative:
        return QFont::Decorative;
    default:
        return QFont::AnyStyle;
    }
}

quint8 familyFor(QFont::StyleHint hint)
{
    switch (hint) {
    case QFont::Serif:
        return kFamilyRoman;
    case QFont::SansSerif:
        return kFamilySwiss;
    case QFont::TypeWriter:
        return kFamilyModern;
    case QFont::Cursive:
        return kFamilyScript;
    case QFont::Decorative:
        return kFamilyDecorative;
    default:
        return 0;
    }
}

// The pixel size whose line (ascent + descent) is about cellHeight pixels. Without a GUI
// application there are no metrics; four fifths of the cell is the usual em of a sans face.
int pixelSizeForCell(const QFont& font, int cellHeight)
{
    if (guiApp()) {
        constexpr int kReference = 100;
        QFont probe = font;
        probe.setPixelSize(kReference);
        // Scales from a 100-pixel probe: if its line is 120 pixels, a cell of 24 gives
        // llround(2400 / 120) = 20.
        const qreal line = QFontMetricsF(probe).height();
        if (line > 0)
            return std::max(1, clampToInt32(std::llround(cellHeight * qreal(kReference) / line)));
    }
    // A cell of 15 gives 12 pixels.
    return std::max(1, clampToInt32(std::llround(cellHeight * 0.8)));
}

} // namespace

CFonte::CFonte()
{
    SetLogFont(defaultLogFont(), 0);
}

CFonte::~CFonte() = default;

CFonte::CFonte(const CFonte& other)
{
    CopyFrom(other);
}

CFonte& CFonte::operator=(const CFonte& other)
{
    CopyFrom(other);
    return *this;
}

LogFont CFonte::defaultLogFont()
{
    LogFont lf;
    lf.lfHeight = -11;
    lf.lfWeight = 400;
    lf.lfFaceName = u"MS Sans Serif"_s;
    return lf;
}

QColor CFonte::color() const
{
    return colorFromRef(m_crColor);
}

void CFonte::SetCharFormat(const CharFormat& cf)
{
    // Starts from an all-zero LogFont, so a field the mask leaves out returns to zero rather than
    // keeping its current value; no size leaves height 0, the application's default size.
    LogFont lf;
    const quint32 mask = cf.mask();
    const quint32 effects = cf.effects();
    if (mask & CharFormat::kMaskFace)
        lf.lfFaceName = cf.faceName();
    if (mask & CharFormat::kBold)
        lf.lfWeight = (effects & CharFormat::kBold) ? 700 : 400;
    if (mask & CharFormat::kItalic)
        lf.lfItalic = (effects & CharFormat::kItalic) ? 1 : 0;
    if (mask & CharFormat::kUnderline)
        lf.lfUnderline = (effects & CharFormat::kUnderline) ? 1 : 0;
    if (mask & CharFormat::kStrikeOut)
        lf.lfStrikeOut = (effects & CharFormat::kStrikeOut) ? 1 : 0;
    if (mask & CharFormat::kMaskSize) {
        // 200 twentieths at 96 DPI: 10 points, MulDiv(10, 96, 72) = 13, height -13. The integer
        // division drops part points, so 190 also gives 9 points.
        const qint32 points = cf.height() / 20;
        lf.lfHeight = clampToInt32(-qint64(MulDiv(points, screenResolution(), 72)));
    }
    if (mask & CharFormat::kMaskColor)
        m_crColor = cf.color();
    // Charset and pitch-and-family are copied whatever the mask says.
    lf.lfCharSet = cf.charSet();
    lf.lfPitchAndFamily = cf.pitchAndFamily();
    m_logFont = lf;
    rebuild();
}

CharFormat CFonte::GetCharFormat() const
{
    const LogFont& lf = m_logFont;
    CharFormat cf;
    cf.setMask(CharFormat::kFullMask);
    // Inverse of SetCharFormat: height -13 at 96 DPI gives MulDiv(-13, 72, 96) = -10, negated and
    // times 20 gives 200.
    cf.setHeight(clampToInt32(-qint64(MulDiv(lf.lfHeight, 72, screenResolution())) * 20));
    cf.setColor(m_crColor);
    cf.setFaceName(lf.lfFaceName);
    cf.setCharSet(lf.lfCharSet);
    cf.setPitchAndFamily(lf.lfPitchAndFamily);
    quint32 effects = 0;
    // Only exactly 700 counts as bold; 600 or 800 read back without it.
    if (lf.lfWeight == 700)
        effects |= CharFormat::kBold;
    if (lf.lfItalic)
        effects |= CharFormat::kItalic;
    if (lf.lfUnderline)
        effects |= CharFormat::kUnderline;
    if (lf.lfStrikeOut)
        effects |= CharFormat::kStrikeOut;
    cf.setEffects(effects);
    return cf;
}

void CFonte::SetLogFont(const LogFont& lf, quint32 color)
{
    m_logFont = lf;
    // The face is a fixed field of 32 characters with its terminator.
    m_logFont.lfFaceName.truncate(kFaceNameChars);
    m_crColor = color;
    rebuild();
}

void CFonte::CopyFrom(const CFonte& other)
{
    // Fields CharFormat does not carry, such as width, escapement and quality, come back as zero
    // in the copy.
    SetCharFormat(other.GetCharFormat());
}

void CFonte::rebuild()
{
    m_qfont = toQFont(m_logFont);
}

int CFonte::screenResolution()
{
    if (const int dpi = s_resolutionOverride.load(); dpi > 0)
        return dpi;
    if (const QGuiApplication* app = guiApp()) {
        if (const QScreen* screen = app->primaryScreen()) {
            const int dpi = int(std::lround(screen->logicalDotsPerInchY()));
            if (dpi > 0)
                return dpi;
        }
    }
    return kDefaultResolution;
}

void CFonte::setScreenResolutionOverride(int dpi)
{
    s_resolutionOverride.store(std::max(0, dpi));
}

qint32 CFonte::MulDiv(qint32 a, qint32 b, qint32 c)
{
    // As the platform's MulDiv: -1 when c is 0 or the result does not fit.
    if (c == 0)
        return -1;
    const qint64 product = qint64(a) * qint64(b);
    const bool negative = (product < 0) != (c < 0);
    // Magnitudes are taken unsigned, so negating the most negative product cannot overflow. Adding
    // half the divisor rounds halves away from zero: (3, 1, 2) gives 2, (-3, 1, 2) gives -2.
    const quint64 num = product < 0 ? quint64(0) - quint64(product) : quint64(product);
    const quint64 den = c < 0 ? quint64(0) - quint64(qint64(c)) : quint64(c);
    const quint64 q = (num + den / 2) / den;
    const qint64 result = negative ? -qint64(q) : qint64(q);
    if (result < std::numeric_limits<qint32>::min() || result > std::numeric_limits<qint32>::max())
        return -1;
    return qint32(result);
}

QFont CFonte::toQFont(const LogFont& lf)
{
    installSubstitutions();
    QFont font; // the application's default family and size
    // An empty face keeps the application's default family.
    if (!lf.lfFaceName.isEmpty())
        font.setFamily(lf.lfFaceName);
    if (const QFont::StyleHint hint = styleHintFor(lf.lfPitchAndFamily); hint != QFont::AnyStyle)
        font.setStyleHint(hint);
    // Zero means the default weight; other values are clamped to 1..1000 and used on QFont's
    // 100..900 scale.
    font.setWeight(lf.lfWeight == 0 ? QFont::Normal
                                    : QFont::Weight(std::clamp<qint32>(lf.lfWeight, 1, 1000)));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    // A negative height is the character height and is used directly; a positive one is a cell
    // height; zero keeps the default size.
    if (lf.lfHeight < 0)
        font.setPixelSize(clampToInt32(-qint64(lf.lfHeight)));
    else if (lf.lfHeight > 0)
        font.setPixelSize(pixelSizeForCell(font, lf.lfHeight));
    return font;
}

LogFont CFonte::fromQFont(const QFont& font)
{
    LogFont lf;
    const QStringList families = font.families();
    lf.lfFaceName = (families.isEmpty() ? font.family() : families.first()).left(kFaceNameChars);
    if (font.pixelSize() > 0)
        lf.lfHeight = -font.pixelSize();
    else if (font.pointSizeF() > 0)
        lf.lfHeight = -int(std::lround(font.pointSizeF() * screenResolution() / 72.0));
    lf.lfWeight = font.weight();
    lf.lfItalic = font.italic() ? 1 : 0;
    lf.lfUnderline = font.underline() ? 1 : 0;
    lf.lfStrikeOut = font.strikeOut() ? 1 : 0;
    // Charset, width and the other fields stay zero.
    lf.lfPitchAndFamily = familyFor(font.styleHint());
    return lf;
}

QColor colorFromRef(quint32 colorRef)
{
    // COLORREF is 0x00BBGGRR: 0x000000FF gives red (255, 0, 0); the top byte is ignored.
    return QColor(int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF));
}

quint32 colorToRef(const QColor& color)
{
    // Converted to RGB first so that colours given in other specs yield their red, green and blue;
    // alpha is dropped.
    const QColor rgb = color.toRgb();
    return quint32(rgb.red()) | (quint32(rgb.green()) << 8) | (quint32(rgb.blue()) << 16);
}
