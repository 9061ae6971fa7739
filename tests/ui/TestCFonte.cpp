/*
 * Checks CFonte, which keeps a font as a LogFont plus a COLORREF colour, and its conversions to
 * and from a 60-byte CharFormat record and a QFont, along with the colour and font pickers in
 * PickDialogs. init fixes the screen resolution at 96 and resets the picker hooks, and cleanup
 * undoes both, so every test starts the same; rows with their own resolution set it after init.
 * Heights pass between points and pixels through MulDiv, which rounds halves away from zero.
 * Dialog tests arm whenModal before the blocking call, so that their action runs inside the
 * dialog's event loop.
 */
#include "ui/PickDialogs.h"
#include "ui/note/CFonte.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>
#include <limits>

using namespace Qt::StringLiterals;

// Lets LogFont and std::optional<QColor> be used as QTest data columns and be fetched with QFETCH.
Q_DECLARE_METATYPE(LogFont)
Q_DECLARE_METATYPE(std::optional<QColor>)

char* toString(const LogFont& lf)
{
    // QTest uses this overload to print a LogFont when a QCOMPARE fails; it frees the string, so
    // it must come from qstrdup.
    return qstrdup(QStringLiteral("{%1, h %2 w %3 wt %4 i %5 u %6 s %7 cs %8 pf %9 esc %10 q %11}")
                       .arg(lf.lfFaceName)
                       .arg(lf.lfHeight)
                       .arg(lf.lfWidth)
                       .arg(lf.lfWeight)
                       .arg(lf.lfItalic)
                       .arg(lf.lfUnderline)
                       .arg(lf.lfStrikeOut)
                       .arg(lf.lfCharSet)
                       .arg(lf.lfPitchAndFamily)
                       .arg(lf.lfEscapement)
                       .arg(lf.lfQuality)
                       .toUtf8()
                       .constData());
}

namespace {

constexpr quint32 kFace = CharFormat::kMaskFace, kColor = CharFormat::kMaskColor,
                  kSize = CharFormat::kMaskSize;

// Replaces whatever mask make gave with the row's mask, so each row can choose which fields
// SetCharFormat takes.
CharFormat record(quint32 mask, quint32 effects, qint32 height, quint32 color, const QString& face,
                  quint8 charSet = 0, quint8 pitch = 0)
{
    CharFormat cf = CharFormat::make(face, height, effects, color, charSet, pitch);
    cf.setMask(mask);
    return cf;
}

// Every other field keeps its default value.
LogFont logFont(qint32 height, qint32 weight, const QString& face = u"Arial"_s)
{
    LogFont lf;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfFaceName = face;
    return lf;
}

// Runs action on the modal dialog once it is open. Gives up after about five seconds, closing
// whatever dialog is open then, so that a test cannot wait for ever.
void whenModal(std::function<void(QDialog*)> action, int tries = 100)
{
    // qApp is the context, so the timer fires inside the modal dialog's own event loop once exec
    // has started.
    QTimer::singleShot(50, qApp, [action, tries] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            action(dialog);
        } else if (tries > 0) {
            // Schedules a fresh timer rather than waiting in place: up to 100 more tries 50 ms
            // apart, about five seconds in all.
            whenModal(action, tries - 1);
        } else {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w))
                    d->reject();
        }
    });
}

// Draws "Nota" in black on white and reports whether any pixel came out darker than mid grey, that
// is whether the font drew visible glyphs.
bool hasInk(const QFont& font)
{
    QImage image(120, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(image.rect(), Qt::AlignCenter, u"Nota"_s);
    }
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}

// Needs an exact RGB match; alpha is left out of the comparison.
bool imageContains(const QImage& image, const QColor& color)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == color.rgb())
                return true;
    return false;
}

} // namespace

class TestCFonte : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void defaultFont();
    void screenResolution();
    void mulDiv_data();
    void mulDiv();
    void setCharFormat_data();
    void setCharFormat();
    void getCharFormat_data();
    void getCharFormat();
    void getCharFormatBytes();
    void recordRoundTrip_data();
    void recordRoundTrip();
    void copyKeepsOnlyTheRecordFields();
    void setLogFontKeepsEverything();
    void colorRef_data();
    void colorRef();

    void toQFont_data();
    void toQFont();
    void missingFaceKeepsItsNameAndDisplays();
    void cellHeight_data();
    void cellHeight();
    void fromQFontRoundTrip_data();
    void fromQFontRoundTrip();
    void fromQFontPoints_data();
    void fromQFontPoints();

    void colorHook_data();
    void colorHook();
    void fontHook_data();
    void fontHook();
    void colorDialog();
    void fontDialogAcceptedUnchanged();
    void fontDialogChoice();
    void fontDialogKeys_data();
    void fontDialogKeys();
};

void TestCFonte::init()
{
    // With a fixed 96 the expected pixel heights do not depend on the test machine's screen.
    CFonte::setScreenResolutionOverride(96);
    // Clears any answer armed by an earlier test, so a picker call is not answered by a leftover.
    PickDialogs::resetHooks();
}

void TestCFonte::cleanup()
{
    // Zero removes the override, so later tests see the real screen again.
    CFonte::setScreenResolutionOverride(0);
    PickDialogs::resetHooks();
}

void TestCFonte::defaultFont()
{
    const CFonte font;
    QCOMPARE(font.GetLogFont(), CFonte::defaultLogFont());
    // At 96 dpi, -11 pixels is 8 points, which the record holds as 160 twentieths.
    QCOMPARE(font.GetLogFont().lfHeight, -11);
    QCOMPARE(font.GetLogFont().lfWeight, 400);
    QCOMPARE(font.GetLogFont().lfFaceName, u"MS Sans Serif"_s);
    QCOMPARE(font.GetColor(), 0u);
    QCOMPARE(font.color(), QColor(Qt::black));
    QVERIFY(font.GetCharFormat() == CharFormat::defaultFont());
    // The QFont's pixel size is -lfHeight.
    QCOMPARE(font.GetFont().pixelSize(), 11);
}

void TestCFonte::screenResolution()
{
    CFonte::setScreenResolutionOverride(0);
    const QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    // Without an override, the resolution is the primary screen's logical vertical DPI, rounded.
    QCOMPARE(CFonte::screenResolution(), qRound(screen->logicalDotsPerInchY()));
    CFonte::setScreenResolutionOverride(144);
    QCOMPARE(CFonte::screenResolution(), 144);
    CFonte::setScreenResolutionOverride(0);
    QCOMPARE(CFonte::screenResolution(), qRound(screen->logicalDotsPerInchY()));
}

void TestCFonte::mulDiv_data()
{
    constexpr qint32 kMax = std::numeric_limits<qint32>::max();
    constexpr qint32 kMin = std::numeric_limits<qint32>::min();
    QTest::addColumn<qint32>("a");
    QTest::addColumn<qint32>("b");
    QTest::addColumn<qint32>("c");
    QTest::addColumn<qint32>("result");
    // Each row gives a*b/c rounded half away from zero: 1/2 gives 1, -1/2 gives -1, 3/2 gives 2,
    // 5/4 gives 1.
    QTest::newRow("half up") << 1 << 1 << 2 << 1;
    QTest::newRow("half of -1 down") << -1 << 1 << 2 << -1;
    QTest::newRow("negative divisor") << 1 << 1 << -2 << -1;
    QTest::newRow("both negative") << -1 << 1 << -2 << 1;
    QTest::newRow("1.5") << 3 << 1 << 2 << 2;
    QTest::newRow("-1.5") << -3 << 1 << 2 << -2;
    QTest::newRow("1.25") << 5 << 1 << 4 << 1;
    QTest::newRow("-1.25") << -5 << 1 << 4 << -1;
    QTest::newRow("1.75") << 7 << 1 << 4 << 2;
    // -11*72/96 is -8.25, which rounds to -8; -13*72/96 is -9.75, which rounds to -10.
    QTest::newRow("-8.25") << -11 << 72 << 96 << -8;
    QTest::newRow("-9.75") << -13 << 72 << 96 << -10;
    QTest::newRow("11.25") << 15 << 72 << 96 << 11;
    QTest::newRow("-14.67") << -11 << 96 << 72 << -15;
    QTest::newRow("zero") << 0 << 5 << 7 << 0;
    // The product is taken in 64 bits, so max*max/max comes back to max.
    QTest::newRow("64-bit intermediate") << kMax << kMax << kMax << kMax;
    QTest::newRow("min through 64 bits") << kMin << kMin << kMin << kMin;
    // Division by zero, and a result outside the 32-bit range such as max*2 or -(min), all give
    // -1.
    QTest::newRow("divide by zero") << 5 << 5 << 0 << -1;
    QTest::newRow("too large") << kMax << 2 << 1 << -1;
    QTest::newRow("negated min") << kMin << -1 << 1 << -1;
}

void TestCFonte::mulDiv()
{
    QFETCH(qint32, a);
    QFETCH(qint32, b);
    QFETCH(qint32, c);
    QFETCH(qint32, result);
    QCOMPARE(CFonte::MulDiv(a, b, c), result);
}

void TestCFonte::setCharFormat_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<quint32>("effects");
    QTest::addColumn<qint32>("yHeight");
    QTest::addColumn<qint32>("lfHeight");
    QTest::addColumn<qint32>("weight");
    QTest::addColumn<int>("italic");
    QTest::addColumn<int>("underline");
    QTest::addColumn<int>("strikeOut");
    QTest::addColumn<QString>("face");
    QTest::addColumn<quint32>("color");

    constexpr quint32 all = CharFormat::kFullMask;
    // before is the colour set by SetLogFont, and given the one in the record.
    constexpr quint32 before = 0x00123456, given = 0x000080FF;
    // clang-format off
    QTest::newRow("8 points") << 96 << all << 0u << 160 << -11 << 400 << 0 << 0 << 0 << u"Tahoma"_s << given;
    QTest::newRow("10 points") << 96 << all << 0u << 200 << -13 << 400 << 0 << 0 << 0 << u"Tahoma"_s << given;
    // 210/20 is cut to 10 points before scaling, so -13, not the -14 that 10.5 points would give.
    QTest::newRow("10.5 points truncate") << 96 << all << 0u << 210 << -13 << 400 << 0 << 0 << 0 << u"Tahoma"_s << given;
    // -220 gives -11 points, MulDiv gives -14.67, rounded to -15, and the sign flip makes a
    // positive 15.
    QTest::newRow("negative height") << 96 << all << 0u << -220 << 15 << 400 << 0 << 0 << 0 << u"Tahoma"_s << given;
    QTest::newRow("all effects") << 96 << all << 0xFu << 160 << -11 << 700 << 1 << 1 << 1 << u"Tahoma"_s << given;
    // Every row starts from Courier New, 20 pixels, weight 700; here weight and effects come out
    // 0, so a field whose mask bit is clear is not kept from before but cleared.
    QTest::newRow("effects beyond the mask") << 96 << (kFace | kColor | kSize) << 0xFu << 160 << -11 << 0 << 0 << 0 << 0 << u"Tahoma"_s << given;
    // With mask 0 the colour is the only field that keeps its earlier value.
    QTest::newRow("mask 0") << 96 << 0u << 0xFu << 160 << 0 << 0 << 0 << 0 << 0 << QString() << before;
    QTest::newRow("face only") << 96 << kFace << 0xFu << 160 << 0 << 0 << 0 << 0 << 0 << u"Tahoma"_s << before;
    QTest::newRow("size only") << 96 << kSize << 0xFu << 200 << -13 << 0 << 0 << 0 << 0 << QString() << before;
    QTest::newRow("colour only") << 96 << kColor << 0xFu << 160 << 0 << 0 << 0 << 0 << 0 << QString() << given;
    // The bold bit alone sets weight 700 when its effect is on and 400 when it is off.
    QTest::newRow("bold only, set") << 96 << CharFormat::kBold << 0xFu << 160 << 0 << 700 << 0 << 0 << 0 << QString() << before;
    QTest::newRow("bold only, clear") << 96 << CharFormat::kBold << 0u << 160 << 0 << 400 << 0 << 0 << 0 << QString() << before;
    QTest::newRow("italic only") << 96 << CharFormat::kItalic << 0xFu << 160 << 0 << 0 << 1 << 0 << 0 << QString() << before;
    QTest::newRow("underline only") << 96 << CharFormat::kUnderline << 0xFu << 160 << 0 << 0 << 0 << 1 << 0 << QString() << before;
    QTest::newRow("strike-out only") << 96 << CharFormat::kStrikeOut << 0xFu << 160 << 0 << 0 << 0 << 0 << 1 << QString() << before;
    QTest::newRow("8 points at 120") << 120 << all << 0u << 160 << -13 << 400 << 0 << 0 << 0 << u"Tahoma"_s << given;
    // At 120 dpi, 10 points is 16.67 pixels, rounded to -17.
    QTest::newRow("10 points at 120") << 120 << all << 0u << 200 << -17 << 400 << 0 << 0 << 0 << u"Tahoma"_s << given;
    QTest::newRow("8 points at 144") << 144 << all << 0u << 160 << -16 << 400 << 0 << 0 << 0 << u"Tahoma"_s << given;
    QTest::newRow("10.5 points at 144") << 144 << all << 0u << 210 << -20 << 400 << 0 << 0 << 0 << u"Tahoma"_s << given;
    // clang-format on
}

void TestCFonte::setCharFormat()
{
    QFETCH(int, dpi);
    QFETCH(quint32, mask);
    QFETCH(quint32, effects);
    QFETCH(qint32, yHeight);
    CFonte::setScreenResolutionOverride(dpi);

    CFonte font;
    font.SetLogFont(logFont(-20, 700, u"Courier New"_s), 0x00123456);
    font.SetCharFormat(record(mask, effects, yHeight, 0x000080FF, u"Tahoma"_s, 238, 0x22));

    const LogFont lf = font.GetLogFont();
    // QTEST compares with the current row's column of that name.
    QTEST(lf.lfHeight, "lfHeight");
    QTEST(lf.lfWeight, "weight");
    QTEST(int(lf.lfItalic), "italic");
    QTEST(int(lf.lfUnderline), "underline");
    QTEST(int(lf.lfStrikeOut), "strikeOut");
    QTEST(lf.lfFaceName, "face");
    QTEST(font.GetColor(), "color");
    // Character set and pitch are taken whatever the mask says.
    QCOMPARE(lf.lfCharSet, quint8(238));
    QCOMPARE(lf.lfPitchAndFamily, quint8(0x22));
    QCOMPARE(lf.lfWidth, 0);
    QCOMPARE(lf.lfEscapement, 0);
    // GetFont follows the log font that SetCharFormat just built.
    QCOMPARE(font.GetFont().italic(), lf.lfItalic != 0);
}

void TestCFonte::getCharFormat_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<LogFont>("lf");
    QTest::addColumn<qint32>("yHeight");
    QTest::addColumn<quint32>("effects");
    QTest::addColumn<qint32>("backHeight");
    QTest::addColumn<qint32>("backWeight");

    LogFont effects = logFont(-11, 400);
    effects.lfItalic = 1;
    effects.lfUnderline = 7;
    effects.lfStrikeOut = 1;
    // clang-format off
    QTest::newRow("-11") << 96 << logFont(-11, 400) << 160 << 0u << -11 << 400;
    QTest::newRow("-13") << 96 << logFont(-13, 400) << 200 << 0u << -13 << 400;
    // A positive cell height 15 gives 11.25, rounded to 11, and a negative -220 in the record.
    QTest::newRow("cell height 15") << 96 << logFont(15, 400) << -220 << 0u << 15 << 400;
    QTest::newRow("height 0") << 96 << logFont(0, 400) << 0 << 0u << 0 << 400;
    QTest::newRow("weight 700 bold") << 96 << logFont(-11, 700) << 160 << CharFormat::kBold << -11 << 700;
    // Only weight 700 sets the bold bit; 600 or 800 do not, and once read back as a record they
    // give weight 400.
    QTest::newRow("weight 600 not bold") << 96 << logFont(-11, 600) << 160 << 0u << -11 << 400;
    QTest::newRow("weight 800 not bold") << 96 << logFont(-11, 800) << 160 << 0u << -11 << 400;
    QTest::newRow("weight 0") << 96 << logFont(-11, 0) << 160 << 0u << -11 << 400;
    // The italic, underline and strike-out bits are 2, 4 and 8; an lfUnderline of 7 counts as set.
    QTest::newRow("italic underline strike-out") << 96 << effects << 160 << 0xEu << -11 << 400;
    QTest::newRow("-13 at 120") << 120 << logFont(-13, 400) << 160 << 0u << -13 << 400;
    QTest::newRow("-16 at 144") << 144 << logFont(-16, 400) << 160 << 0u << -16 << 400;
    // -17 at 144 dpi is -8.5 points, rounded to -9 and stored as 180; read back as -18 pixels, so
    // the round trip moves it by one.
    QTest::newRow("-17 at 144, half away") << 144 << logFont(-17, 400) << 180 << 0u << -18 << 400;
    QTest::newRow("17 at 144, half away") << 144 << logFont(17, 400) << -180 << 0u << 18 << 400;
    // clang-format on
}

void TestCFonte::getCharFormat()
{
    QFETCH(int, dpi);
    QFETCH(LogFont, lf);
    QFETCH(qint32, backHeight);
    QFETCH(qint32, backWeight);
    CFonte::setScreenResolutionOverride(dpi);

    CFonte font;
    font.SetLogFont(lf, 0x00ABCDEF);
    const CharFormat cf = font.GetCharFormat();
    // GetCharFormat always reports the full 60-byte size and sets every mask bit.
    QCOMPARE(cf.size(), 60u);
    QCOMPARE(cf.mask(), 0xE000000Fu);
    QTEST(cf.height(), "yHeight");
    QTEST(cf.effects(), "effects");
    QCOMPARE(cf.color(), 0x00ABCDEFu);

    CFonte back;
    back.SetCharFormat(cf);
    QCOMPARE(back.GetLogFont().lfHeight, backHeight);
    QCOMPARE(back.GetLogFont().lfWeight, backWeight);
    // Read back, any non-zero italic or underline becomes 1.
    QCOMPARE(back.GetLogFont().lfItalic, quint8(lf.lfItalic ? 1 : 0));
    QCOMPARE(back.GetLogFont().lfUnderline, quint8(lf.lfUnderline ? 1 : 0));
}

void TestCFonte::getCharFormatBytes()
{
    // -16 pixels at 96 dpi is 12 points, the 240 in the expected bytes; lfWidth 9 has no place in
    // the record.
    LogFont lf = logFont(-16, 700, u"Café"_s);
    lf.lfItalic = 1;
    lf.lfStrikeOut = 1;
    lf.lfCharSet = 0xEE;
    lf.lfPitchAndFamily = 0x31;
    lf.lfWidth = 9;
    CFonte font;
    font.SetLogFont(lf, 0x00102030);

    // Every byte after the face name stays zero.
    QByteArray expected(60, '\0');
    const char head[] = {60,         0,    0,    0,           // cbSize
                         0x0F,       0,    0,    char(0xE0),  // dwMask
                         0x0B,       0,    0,    0,           // bold, italic, strike-out
                         char(240),  0,    0,    0,           // 12 points
                         0,          0,    0,    0,           // yOffset
                         0x30,       0x20, 0x10, 0,           // colour
                         char(0xEE), 0x31,                    // charset, pitch and family
                         'C',        'a',  'f',  char(0xE9)}; // face in Windows-1252
    expected.replace(0, sizeof head, QByteArray(head, sizeof head));
    // Hex dumps are compared, so a failure shows which byte differs.
    QCOMPARE(QByteArray(font.GetCharFormat().data(), CharFormat::kSize).toHex(' '),
             expected.toHex(' '));
}

void TestCFonte::recordRoundTrip_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<qint32>("height");
    QTest::addColumn<quint32>("effects");
    QTest::addColumn<quint32>("color");
    QTest::addColumn<int>("charSet");
    QTest::addColumn<int>("pitch");
    QTest::newRow("default") << u"MS Sans Serif"_s << 160 << 0u << 0u << 0 << 0;
    // These heights all survive the trip: 220 is 11 points, -14.67 pixels rounded to -15, then
    // -11.25 points rounded back to 11.
    QTest::newRow("bold 9") << u"Arial"_s << 180 << 1u << 0x00FF0000u << 0 << 0x22;
    QTest::newRow("italic 11") << u"Times New Roman"_s << 220 << 2u << 0x0000FF00u << 1 << 0x12;
    QTest::newRow("underline strike 14")
        << u"Courier New"_s << 280 << 0xCu << 0x000000FFu << 0 << 0x31;
    QTest::newRow("all effects 36")
        << u"Comic Sans MS"_s << 720 << 0xFu << 0x00804020u << 0 << 0x42;
    QTest::newRow("symbol charset") << u"Wingdings"_s << 200 << 0u << 0x00FFFFFFu << 2 << 0x02;
    QTest::newRow("accented face") << u"Fonte Ação"_s << 240 << 0u << 0u << 0 << 0;
}

void TestCFonte::recordRoundTrip()
{
    QFETCH(QString, face);
    QFETCH(qint32, height);
    QFETCH(quint32, effects);
    QFETCH(quint32, color);
    QFETCH(int, charSet);
    QFETCH(int, pitch);
    const CharFormat in =
        CharFormat::make(face, height, effects, color, quint8(charSet), quint8(pitch));
    CFonte font;
    font.SetCharFormat(in);
    QCOMPARE(QByteArray(font.GetCharFormat().data(), CharFormat::kSize).toHex(' '),
             QByteArray(in.data(), CharFormat::kSize).toHex(' '));
    // The QFont family is the record's face name even when no such face is installed.
    QCOMPARE(font.GetFont().family(), face);
}

void TestCFonte::copyKeepsOnlyTheRecordFields()
{
    LogFont lf = logFont(-15, 600, u"Verdana"_s);
    lf.lfWidth = 5;
    lf.lfEscapement = 900;
    lf.lfOrientation = 900;
    lf.lfItalic = 1;
    lf.lfUnderline = 1;
    lf.lfCharSet = 186;
    lf.lfOutPrecision = 3;
    lf.lfClipPrecision = 2;
    lf.lfQuality = 4;
    lf.lfPitchAndFamily = 0x22;
    CFonte source;
    source.SetLogFont(lf, 0x00405060);

    LogFont expected;
    expected.lfHeight = -15;
    // Each copy carries only the fields a CharFormat holds, so weight 600 comes out 400 and width,
    // escapement, orientation, precisions and quality come out 0.
    expected.lfWeight = 400; // 600 is not bold
    expected.lfItalic = 1;
    expected.lfUnderline = 1;
    expected.lfCharSet = 186;
    expected.lfPitchAndFamily = 0x22;
    expected.lfFaceName = u"Verdana"_s;

    const CFonte copied(source);
    CFonte assigned;
    assigned = source;
    CFonte viaCopyFrom;
    viaCopyFrom.CopyFrom(source);
    for (const CFonte* f : {&copied, static_cast<const CFonte*>(&assigned),
                            static_cast<const CFonte*>(&viaCopyFrom)}) {
        QCOMPARE(f->GetLogFont(), expected);
        QCOMPARE(f->GetColor(), 0x00405060u);
        QCOMPARE(f->GetFont().weight(), QFont::Weight(400));
    }
    // The source keeps everything it was given.
    QCOMPARE(source.GetLogFont(), lf);

    CFonte& self = source;
    // Assigning a font to itself still reduces it to the record's fields.
    source = self;
    QCOMPARE(source.GetLogFont(), expected);
}

void TestCFonte::setLogFontKeepsEverything()
{
    LogFont lf = logFont(-19, 550, u"A face name longer than thirty-one characters"_s);
    lf.lfWidth = 7;
    lf.lfQuality = 5;
    CFonte font;
    font.SetLogFont(lf, 0x00010203);
    LogFont expected = lf;
    // SetLogFont keeps every field, weight 550 and width included, but only the first 31
    // characters of the face name.
    expected.lfFaceName = lf.lfFaceName.left(31);
    QCOMPARE(font.GetLogFont(), expected);
    QCOMPARE(font.GetColor(), 0x00010203u);
    QCOMPARE(font.GetFont().pixelSize(), 19);
    QCOMPARE(font.GetFont().weight(), QFont::Weight(550));
}

void TestCFonte::colorRef_data()
{
    QTest::addColumn<quint32>("ref");
    QTest::addColumn<QColor>("color");
    QTest::newRow("black") << 0x00000000u << QColor(0, 0, 0);
    QTest::newRow("red") << 0x000000FFu << QColor(255, 0, 0);
    QTest::newRow("green") << 0x0000FF00u << QColor(0, 255, 0);
    QTest::newRow("blue") << 0x00FF0000u << QColor(0, 0, 255);
    // COLORREF order is 0x00BBGGRR, so 0x00123456 is red 0x56, green 0x34, blue 0x12.
    QTest::newRow("mixed") << 0x00123456u << QColor(0x56, 0x34, 0x12);
    QTest::newRow("white") << 0x00FFFFFFu << QColor(255, 255, 255);
}

void TestCFonte::colorRef()
{
    QFETCH(quint32, ref);
    QFETCH(QColor, color);
    QCOMPARE(colorFromRef(ref), color);
    QCOMPARE(colorToRef(color), ref);
    CFonte font;
    font.SetLogFont(CFonte::defaultLogFont(), ref);
    QCOMPARE(font.color(), color);
}

void TestCFonte::toQFont_data()
{
    QTest::addColumn<LogFont>("lf");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("weight");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<bool>("strikeOut");

    LogFont italic = logFont(-13, 400, u"DejaVu Serif"_s);
    italic.lfItalic = 1;
    LogFont lines = logFont(-20, 300, u"DejaVu Sans Mono"_s);
    lines.lfUnderline = 1;
    lines.lfStrikeOut = 1;
    // clang-format off
    QTest::newRow("default") << CFonte::defaultLogFont() << u"MS Sans Serif"_s << 11 << 400 << false << false << false;
    QTest::newRow("bold") << logFont(-16, 700, u"DejaVu Sans"_s) << u"DejaVu Sans"_s << 16 << 700 << false << false << false;
    QTest::newRow("italic") << italic << u"DejaVu Serif"_s << 13 << 400 << true << false << false;
    QTest::newRow("underline strike-out") << lines << u"DejaVu Sans Mono"_s << 20 << 300 << false << true << true;
    QTest::newRow("weight 0 is normal") << logFont(-12, 0) << u"Arial"_s << 12 << 400 << false << false << false;
    // Weights are clamped to 1 through 1000, and 0 is taken as 400.
    QTest::newRow("weight above 1000") << logFont(-12, 1200) << u"Arial"_s << 12 << 1000 << false << false << false;
    QTest::newRow("negative weight") << logFont(-12, -5) << u"Arial"_s << 12 << 1 << false << false << false;
    // clang-format on
}

void TestCFonte::toQFont()
{
    QFETCH(LogFont, lf);
    const QFont font = CFonte::toQFont(lf);
    QTEST(font.family(), "family");
    QTEST(font.pixelSize(), "pixelSize");
    QTEST(int(font.weight()), "weight");
    QTEST(font.italic(), "italic");
    QTEST(font.underline(), "underline");
    QTEST(font.strikeOut(), "strikeOut");
    QFETCH(bool, italic);
    // QFontInfo checks the resolved font is italic, not only the request.
    QCOMPARE(QFontInfo(font).italic(), italic);
}

void TestCFonte::missingFaceKeepsItsNameAndDisplays()
{
    for (const QString& face : {u"MS Sans Serif"_s, u"Comic Sans MS"_s}) {
        // The check only means something where the face is missing, so its presence fails the
        // test.
        QVERIFY2(!QFontDatabase::families().contains(face), "the face is installed here");
        const QFont font = CFonte::toQFont(logFont(-13, 400, face));
        QCOMPARE(font.family(), face);
        QCOMPARE(CFonte::fromQFont(font).lfFaceName, face);
        const QString shown = QFontInfo(font).family();
        // The family actually used is an installed one, and it draws visible text.
        QVERIFY2(QFontDatabase::families().contains(shown), qPrintable(shown));
        QVERIFY(hasInk(font));
    }

    // No face: the application's own family and size.
    LogFont empty;
    const QFont font = CFonte::toQFont(empty);
    QCOMPARE(font.family(), QGuiApplication::font().family());
    QCOMPARE(font.pointSizeF(), QGuiApplication::font().pointSizeF());
    QCOMPARE(font.weight(), QFont::Normal);
}

void TestCFonte::cellHeight_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("cell");
    QTest::newRow("15 MS Sans Serif") << u"MS Sans Serif"_s << 15;
    QTest::newRow("20 DejaVu Serif") << u"DejaVu Serif"_s << 20;
    QTest::newRow("40 DejaVu Sans Mono") << u"DejaVu Sans Mono"_s << 40;
    QTest::newRow("1") << u"DejaVu Sans"_s << 1;
}

void TestCFonte::cellHeight()
{
    QFETCH(QString, face);
    QFETCH(int, cell);
    const QFont font = CFonte::toQFont(logFont(cell, 400, face));
    // A positive lfHeight is a cell height: the pixel size is set below it so that the line height
    // comes within one pixel, e.g. a cell of 20 gives a line height of 19 to 21; a cell of 1 keeps
    // pixel size 1.
    QVERIFY(font.pixelSize() >= 1);
    QVERIFY(font.pixelSize() < cell || cell == 1);
    QVERIFY2(qAbs(QFontMetrics(font).height() - cell) <= 1,
             qPrintable(QString::number(QFontMetrics(font).height())));
}

void TestCFonte::fromQFontRoundTrip_data()
{
    QTest::addColumn<LogFont>("lf");
    LogFont effects = logFont(-27, 700, u"DejaVu Serif"_s);
    effects.lfItalic = 1;
    effects.lfUnderline = 1;
    effects.lfStrikeOut = 1;
    LogFont modern = logFont(-12, 300, u"Courier New"_s);
    modern.lfPitchAndFamily = 0x30;
    QTest::newRow("default") << CFonte::defaultLogFont();
    QTest::newRow("effects") << effects;
    QTest::newRow("weight 600") << logFont(-14, 600, u"Comic Sans MS"_s);
    QTest::newRow("modern family") << modern;
}

void TestCFonte::fromQFontRoundTrip()
{
    QFETCH(LogFont, lf);
    // Going through QFont keeps the whole log font, weight 600 and pitch-and-family included,
    // unlike the trip through the record.
    QCOMPARE(CFonte::fromQFont(CFonte::toQFont(lf)), lf);
}

void TestCFonte::fromQFontPoints_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<qreal>("points");
    QTest::addColumn<qint32>("lfHeight");
    QTest::newRow("8 at 96") << 96 << 8.0 << -11;
    QTest::newRow("10 at 96") << 96 << 10.0 << -13;
    // From a QFont the points are not cut: 10.5 at 96 is 14 exactly, so -14, where the record path
    // gave -13.
    QTest::newRow("10.5 at 96") << 96 << 10.5 << -14;
    QTest::newRow("10 at 120") << 120 << 10.0 << -17;
    // 12 points at 144 dpi is 24 pixels, so -24.
    QTest::newRow("12 at 144") << 144 << 12.0 << -24;
}

void TestCFonte::fromQFontPoints()
{
    QFETCH(int, dpi);
    QFETCH(qreal, points);
    CFonte::setScreenResolutionOverride(dpi);
    QFont font(u"DejaVu Sans"_s);
    font.setPointSizeF(points);
    font.setBold(true);
    const LogFont lf = CFonte::fromQFont(font);
    QTEST(lf.lfHeight, "lfHeight");
    QCOMPARE(lf.lfWeight, 700);
    QCOMPARE(lf.lfFaceName, u"DejaVu Sans"_s);
}

void TestCFonte::colorHook_data()
{
    QTest::addColumn<std::optional<QColor>>("answer");
    QTest::newRow("chosen") << std::optional<QColor>(QColor(10, 20, 30));
    QTest::newRow("cancelled") << std::optional<QColor>();
}

void TestCFonte::colorHook()
{
    QFETCH(std::optional<QColor>, answer);
    // An armed answer is returned once, with no dialog; an empty answer is armed the same way and
    // makes the call return empty.
    PickDialogs::setNextColor(answer);
    QCOMPARE(PickDialogs::getColor(QColor(1, 2, 3)), answer);
    // The picker records the initial colour it was called with, armed or not.
    QCOMPARE(PickDialogs::lastInitialColor(), QColor(1, 2, 3));

    // Disarmed: the next call opens the dialog.
    bool opened = false;
    // Set up before the call, which only returns once the dialog closes.
    whenModal([&](QDialog* dialog) {
        opened = qobject_cast<QColorDialog*>(dialog) != nullptr;
        dialog->reject();
    });
    QCOMPARE(PickDialogs::getColor(QColor(4, 5, 6)), std::optional<QColor>());
    QVERIFY(opened);
    QCOMPARE(PickDialogs::lastInitialColor(), QColor(4, 5, 6));
}

void TestCFonte::fontHook_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("chosen") << false;
    QTest::newRow("cancelled") << true;
}

void TestCFonte::fontHook()
{
    QFETCH(bool, cancel);
    const PickDialogs::FontChoice initial{CFonte::toQFont(logFont(-13, 400)), QColor(Qt::blue)};
    const PickDialogs::FontChoice chosen{CFonte::toQFont(logFont(-20, 700)), QColor(Qt::red)};
    // std::nullopt arms a cancel, not a disarm: the call returns empty without opening anything.
    PickDialogs::setNextFont(cancel ? std::nullopt : std::optional(chosen));
    const auto result = PickDialogs::getFont(initial);
    QCOMPARE(result.has_value(), !cancel);
    if (!cancel) {
        QCOMPARE(result->font, chosen.font);
        QCOMPARE(result->color, chosen.color);
    }
    QCOMPARE(PickDialogs::lastInitialFont().font, initial.font);
    QCOMPARE(PickDialogs::lastInitialFont().color, initial.color);

    bool opened = false;
    whenModal([&](QDialog* dialog) {
        // The font picker is a dialog holding a QFontDialog as a child, not a QFontDialog itself.
        opened = dialog->findChild<QFontDialog*>() != nullptr;
        dialog->reject();
    });
    // Rejecting the dialog gives an empty result.
    QVERIFY(!PickDialogs::getFont(chosen));
    QVERIFY(opened);
    QCOMPARE(PickDialogs::lastInitialFont().font, chosen.font);
}

void TestCFonte::colorDialog()
{
    QColor shownInitial;
    whenModal([&](QDialog* dialog) {
        if (auto* colors = qobject_cast<QColorDialog*>(dialog)) {
            shownInitial = colors->currentColor();
            // The colour chosen in the dialog is what getColor returns on accept; the dialog first
            // showed the initial colour.
            colors->setCurrentColor(QColor(200, 100, 50));
        }
        dialog->accept();
    });
    QCOMPARE(PickDialogs::getColor(QColor(1, 2, 3)), std::optional(QColor(200, 100, 50)));
    QCOMPARE(shownInitial, QColor(1, 2, 3));
}

void TestCFonte::fontDialogAcceptedUnchanged()
{
    CFonte note;
    // 210 twentieths is cut to 10 points, so -13 pixels; 0x000000C0 is red 0xC0.
    note.SetCharFormat(CharFormat::make(u"MS Sans Serif"_s, 210, CharFormat::kItalic, 0x000000C0));
    // Weight 600 can only be set through SetLogFont, since the record carries bold alone.
    note.SetLogFont(
        [&] {
            LogFont lf = note.GetLogFont();
            lf.lfWeight = 600;
            return lf;
        }(),
        note.GetColor());
    const PickDialogs::FontChoice initial{note.GetFont(), note.color()};

    QString title, label;
    QImage swatch;
    whenModal([&](QDialog* dialog) {
        title = dialog->windowTitle();
        if (auto* l = dialog->findChild<QLabel*>(u"colorLabel"_s))
            label = l->text();
        // The swatch is grabbed before OK is clicked, while the dialog is still open.
        swatch = dialog->findChild<QPushButton*>(u"colorButton"_s)->grab().toImage();
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    const auto result = PickDialogs::getFont(initial);
    QVERIFY(result);
    QCOMPARE(title, u"Font"_s);
    QCOMPARE(label, u"&Color:"_s);
    QVERIFY(imageContains(swatch, QColor(0xC0, 0, 0)));
    QCOMPARE(result->font.family(), u"MS Sans Serif"_s);
    QCOMPARE(result->font.pixelSize(), 13);
    QCOMPARE(result->color, QColor(0xC0, 0, 0));

    LogFont expected = note.GetLogFont();
    // Accepting the dialog unchanged gives back a font that fromQFont turns into exactly the
    // note's log font, weight 600 included.
    QCOMPARE(CFonte::fromQFont(result->font), expected);
    // Applied back, weight 600 is not bold.
    CFonte applied;
    applied.SetLogFont(CFonte::fromQFont(result->font), colorToRef(result->color));
    QCOMPARE(applied.GetCharFormat().effects(), CharFormat::kItalic);
    // -13 pixels gives -9.75, rounded to 10 points, so 200 and not the first 210.
    QCOMPARE(applied.GetCharFormat().height(), 200);
}

void TestCFonte::fontDialogChoice()
{
    const PickDialogs::FontChoice initial{CFonte::toQFont(CFonte::defaultLogFont()),
                                          QColor(Qt::black)};
    QImage swatch;
    whenModal([&](QDialog* dialog) {
        QFont wanted(u"DejaVu Serif"_s, 14);
        wanted.setWeight(QFont::Bold);
        dialog->findChild<QFontDialog*>(u"fontDialog"_s)->setCurrentFont(wanted);
        // Arming a colour before the click lets the colour button's own picker return at once,
        // without a second dialog.
        PickDialogs::setNextColor(QColor(0, 128, 255));
        auto* colorButton = dialog->findChild<QPushButton*>(u"colorButton"_s);
        QTest::mouseClick(colorButton, Qt::LeftButton);
        swatch = colorButton->grab().toImage();
        dialog->accept();
    });
    const auto result = PickDialogs::getFont(initial);
    QVERIFY(result);
    QCOMPARE(result->font.family(), u"DejaVu Serif"_s);
    QCOMPARE(result->font.pointSize(), 14);
    QCOMPARE(result->font.weight(), QFont::Bold);
    QCOMPARE(result->color, QColor(0, 128, 255));
    // The colour button passed the dialog's current colour, the initial black, to the picker.
    QCOMPARE(PickDialogs::lastInitialColor(), QColor(Qt::black));
    QVERIFY(imageContains(swatch, QColor(0, 128, 255)));
    // 14 points at 96 dpi is 18.67 pixels, rounded to -19.
    QCOMPARE(CFonte::fromQFont(result->font).lfHeight, -19);
}

void TestCFonte::fontDialogKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << false;
    QTest::newRow("Enter confirms") << int(Qt::Key_Return) << true;
}

void TestCFonte::fontDialogKeys()
{
    QFETCH(int, key);
    QFETCH(bool, accepted);
    bool visibleAfterKey = true;
    whenModal([&](QDialog* dialog) {
        // The key goes to the first line edit inside the QFontDialog, as typing in the dialog
        // would.
        auto* edit = dialog->findChild<QFontDialog*>()->findChild<QLineEdit*>();
        QTest::keyClick(edit, Qt::Key(key));
        visibleAfterKey = dialog->isVisible();
        // If the key left the dialog open, reject it so that getFont returns and the test can fail
        // instead of waiting.
        if (visibleAfterKey)
            dialog->reject();
    });
    const auto result = PickDialogs::getFont({CFonte::toQFont(logFont(-13, 400)), Qt::green});
    QVERIFY(!visibleAfterKey);
    QCOMPARE(result.has_value(), accepted);
    // Accepted with no colour chosen, the result keeps the initial green.
    if (accepted)
        QCOMPARE(result->color, QColor(Qt::green));
}

QTEST_MAIN(TestCFonte)
#include "TestCFonte.moc"
