/*
 * Checks CButtonCor, a push button with a face colour given as a COLORREF and a caption drawn with
 * a CFonte, by rendering it and sampling pixels. Rig puts the button on an opaque backdrop of one
 * known colour, shows it and drives it with real pointer moves, presses and releases. Each test
 * then grabs an image and compares frame, face and caption colours with the palette and the
 * swatch. stateTable_data pairs a list of steps with the hover and pressed flags, click count and
 * frame look expected after them.
 */
#include "ui/dialogs/CButtonCor.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

const QColor kBackdrop(0x20, 0x80, 0x40);
const QRect kButtonRect(10, 10, 120, 24);
constexpr quint32 kSwatch = 0x996633; // COLORREF: red 0x33, green 0x66, blue 0x99

class Backdrop : public QWidget
{
public:
    Backdrop()
    {
        // paintEvent fills every pixel with kBackdrop, so in a grab of the backdrop any pixel the
        // button left unpainted shows exactly kBackdrop.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // The button rect, x 10 to 129 and y 10 to 33 in backdrop coordinates, lies inside this
        // 200 by 60 area; the points (150, 50) and (190, 55) used for "out" lie outside it.
        setGeometry(100, 100, 200, 60);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kBackdrop.rgb()); }
};

// A button on a plain backdrop, driven by the pointer as a user would.
struct Rig
{
    explicit Rig(const QString& caption = u"Title begin"_s)
    {
        button = new CButtonCor(caption, &backdrop);
        button->setGeometry(kButtonRect);
        button->SetColor(kSwatch);
    }

    bool show()
    {
        backdrop.show();
        if (!QTest::qWaitForWindowExposed(&backdrop))
            return false;
        // Puts the pointer outside the button first, so the first "in" step is a real move into
        // it.
        QTest::mouseMove(backdrop.windowHandle(), QPoint(190, 55));
        return true;
    }

    void step(const QString& action)
    {
        QWindow* window = backdrop.windowHandle();
        if (action == u"in"_s) {
            // The x offset alternates 0, 1, 0, … with each move, so two moves to the same place in
            // a row still send a new position; with kButtonRect the centre is (69, 21), then (70,
            // 21).
            pos = kButtonRect.center() + QPoint(moves++ % 2, 0);
            QTest::mouseMove(window, pos);
        } else if (action == u"out"_s) {
            pos = QPoint(150, 50) + QPoint(moves++ % 2, 0);
            QTest::mouseMove(window, pos);
        } else if (action == u"press"_s) {
            // Press and release go to the last moved position, so a press or release after "out"
            // happens outside the button.
            QTest::mousePress(window, Qt::LeftButton, {}, pos);
        } else if (action == u"release"_s) {
            QTest::mouseRelease(window, Qt::LeftButton, {}, pos);
        } else if (action == u"leave"_s) {
            // Delivers a Leave event straight to the button, with no pointer move.
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(button, &leave);
        } else {
            // QFAIL returns from step only, but the current test is already marked failed.
            QFAIL(qPrintable(u"unknown step "_s + action));
        }
    }

    // Converting to RGB32 gives every grab the same pixel layout for pixel() to read.
    QImage image() const { return button->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    Backdrop backdrop;
    CButtonCor* button;
    // Starts where show() put the pointer, so a press before any move lands outside the button.
    QPoint pos{190, 55};
    int moves = 0;
};

// Colours compared as RGB values, whatever colour model they were made in.
QRgb pixel(const QImage& image, int x, int y)
{
    // QColor::rgb() always has full alpha, so forcing alpha to 0xFF makes a grabbed pixel compare
    // equal to it whatever alpha the grab holds.
    return image.pixel(x, y) | 0xFF000000;
}

QRgb pixel(const QImage& image, const QPoint& p)
{
    return pixel(image, p.x(), p.y());
}

// Scans the area row by row, both edges included, and stops at the first near match; an area with
// top below bottom is never scanned and gives false.
bool hasPixelOf(const QImage& image, const QRect& area, const QColor& color)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // Anti-aliased text may cover few pixels wholly: near is enough.
            const QColor c = pixel(image, x, y);
            // Each channel may differ by up to 40: against black, (30, 35, 38) matches and (41, 0,
            // 0) does not.
            if (std::abs(c.red() - color.red()) <= 40 &&
                std::abs(c.green() - color.green()) <= 40 &&
                std::abs(c.blue() - color.blue()) <= 40)
                return true;
        }
    }
    return false;
}

} // namespace

class TestCButtonCor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshButton();
    void setColorRepaintsFace();
    void captionInFontAndColour();
    void emptyCaptionDrawsOnlyFrame();
    void stateTable_data();
    void stateTable();
    void weight600IsNormal();
};

void TestCButtonCor::freshButton()
{
    CButtonCor button(u"Color"_s);
    QCOMPARE(button.GetFonte().GetLogFont(), CFonte::defaultLogFont());
    QCOMPARE(button.GetFonte().GetColor(), 0u);
    // With no SetColor call, the face colour is the palette's Button colour, converted to COLORREF
    // order.
    QCOMPARE(button.GetColor(), colorToRef(button.palette().color(QPalette::Button).rgb()));
    QVERIFY(!button.isHover());
    QVERIFY(!button.isPressedDown());
    // The button was never laid out or shown, so it is given the rig's size before grabbing.
    button.resize(kButtonRect.size());
    const QImage image = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The face colour up to the edge: no frame.
    QCOMPARE(pixel(image, 0, 0), button.palette().color(QPalette::Button).rgb());
    QCOMPARE(pixel(image, image.width() - 1, image.height() - 1),
             button.palette().color(QPalette::Button).rgb());
    // The caption in black.
    QVERIFY(hasPixelOf(image, image.rect().adjusted(20, 4, -20, -4), Qt::black));
}

void TestCButtonCor::setColorRepaintsFace()
{
    Rig rig;
    QVERIFY(rig.show());
    // COLORREF order is 0x00BBGGRR, so 0x0000FF is pure red on screen.
    const quint32 red = 0x0000FF;
    rig.button->SetColor(red);
    QCOMPARE(rig.button->GetColor(), red);
    const QImage image = rig.image();
    QCOMPARE(pixel(image, 0, 0), qRgb(255, 0, 0));
    // A pixel on the left edge, half way down, shows the face too, not just the corner.
    QCOMPARE(pixel(image, 2, image.height() / 2), qRgb(255, 0, 0));
    // The high byte of a COLORREF is no part of the colour.
    rig.button->SetColor(0x01FF0000);
    // 0x01FF0000 keeps only 0xFF0000, which is blue.
    QCOMPARE(rig.button->GetColor(), 0xFF0000u);
    QCOMPARE(pixel(rig.image(), 0, 0), qRgb(0, 0, 255));
}

void TestCButtonCor::captionInFontAndColour()
{
    Rig rig(u"Note title font"_s);
    QVERIFY(rig.show());
    // A negative lfHeight is a character height in pixels; 700 is the weight taken as bold.
    LogFont lf = CFonte::defaultLogFont();
    lf.lfHeight = -16;
    lf.lfWeight = 700;
    CFonte font;
    font.SetLogFont(lf, 0x00FF00); // green text
    rig.button->SetFonte(font);
    QCOMPARE(rig.button->GetFonte().GetColor(), 0x00FF00u);
    QCOMPARE(rig.button->GetFonte().GetLogFont().lfWeight, 700);
    const QImage image = rig.image();
    const QRect middle = image.rect().adjusted(10, 3, -10, -3);
    QVERIFY(hasPixelOf(image, middle, QColor(0, 255, 0)));
    // No black anywhere in the middle: the caption takes the font's colour, not the default black.
    QVERIFY(!hasPixelOf(image, middle, Qt::black));
    // Around the text, the swatch.
    QCOMPARE(pixel(image, 1, 1), colorFromRef(kSwatch).rgb());

    // The text takes the room of its font: a larger font covers more of the face.
    const auto textPixels = [](const QImage& img) {
        // Counts every pixel not exactly the swatch, anti-aliased edges included; with no frame
        // drawn only the caption is left to count.
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += pixel(img, x, y) != colorFromRef(kSwatch).rgb() ? 1 : 0;
        return n;
    };
    const int large = textPixels(image);
    lf.lfHeight = -9;
    font.SetLogFont(lf, 0x00FF00);
    rig.button->SetFonte(font);
    // Going from 16 to 9 pixels high must strictly lower the count.
    QVERIFY(textPixels(rig.image()) < large);
}

void TestCButtonCor::emptyCaptionDrawsOnlyFrame()
{
    Rig rig{QString()};
    QVERIFY(rig.show());
    // The backdrop is grabbed, not the button, so pixels the button never paints show kBackdrop;
    // the points checked run from the button's top-left pixel to its bottom-right one at (119,
    // 23).
    QImage image = rig.backdrop.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (const QPoint p : {QPoint(0, 0), QPoint(5, 5), QPoint(60, 12), QPoint(119, 23)})
        QCOMPARE(pixel(image, kButtonRect.topLeft() + p), kBackdrop.rgb());

    rig.step(u"in"_s);
    QVERIFY(rig.button->isHover());
    image = rig.backdrop.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Hovered, the top-left corner takes the raised frame's Light colour, while the middle stays
    // backdrop: only the frame is drawn, with no face.
    QCOMPARE(pixel(image, kButtonRect.topLeft()),
             rig.button->palette().color(QPalette::Light).rgb());
    QCOMPARE(pixel(image, kButtonRect.topLeft() + QPoint(60, 12)), kBackdrop.rgb());
}

void TestCButtonCor::stateTable_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("hover");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<int>("clicks");

    QTest::newRow("normal") << QStringList{} << false << false << 0;
    QTest::newRow("hot") << QStringList{u"in"_s} << true << false << 0;
    // Moving out alone is followed by an explicit Leave before the button is expected to be normal
    // again.
    QTest::newRow("hot to normal")
        << QStringList{u"in"_s, u"out"_s, u"leave"_s} << false << false << 0;
    QTest::newRow("pushed") << QStringList{u"in"_s, u"press"_s} << true << true << 0;
    QTest::newRow("pushed to hot")
        << QStringList{u"in"_s, u"press"_s, u"release"_s} << true << false << 1;
    // Leaving while held clears hover but keeps the pressed state.
    QTest::newRow("pushed outside")
        << QStringList{u"in"_s, u"press"_s, u"out"_s} << false << true << 0;
    QTest::newRow("back to pushed")
        << QStringList{u"in"_s, u"press"_s, u"out"_s, u"in"_s} << true << true << 0;
    // A release outside the button ends the press without a click.
    QTest::newRow("released outside")
        << QStringList{u"in"_s, u"press"_s, u"out"_s, u"release"_s} << false << false << 0;
    QTest::newRow("released back inside")
        << QStringList{u"in"_s, u"press"_s, u"out"_s, u"in"_s, u"release"_s} << true << false << 1;
}

void TestCButtonCor::stateTable()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, hover);
    QFETCH(bool, pressed);
    QFETCH(int, clicks);

    Rig rig;
    QVERIFY(rig.show());
    // Connecting to QPushButton::clicked compiles only because CButtonCor derives from
    // QPushButton.
    QSignalSpy clicked(rig.button, &QPushButton::clicked);
    for (const QString& step : steps)
        rig.step(step);
    QCOMPARE(rig.button->isHover(), hover);
    QCOMPARE(rig.button->isPressedDown(), pressed);
    QCOMPARE(clicked.count(), clicks);

    // The look: a sunken frame when pushed, a raised one when hot, none otherwise.
    const QPalette& pal = rig.button->palette();
    const QImage image = rig.image();
    const int w = image.width(), h = image.height();
    const QRgb face = colorFromRef(kSwatch).rgb();
    // Pushed: a two-pixel sunken frame, Dark then Shadow on the top-left, Light then Midlight on
    // the bottom-right, and the face from (2, 2) inward.
    if (hover && pressed) {
        QCOMPARE(pixel(image, 0, 0), pal.color(QPalette::Dark).rgb());
        QCOMPARE(pixel(image, 1, 1), pal.color(QPalette::Shadow).rgb());
        QCOMPARE(pixel(image, w - 1, h - 1), pal.color(QPalette::Light).rgb());
        QCOMPARE(pixel(image, w - 2, h - 2), pal.color(QPalette::Midlight).rgb());
        QCOMPARE(pixel(image, 2, 2), face);
    } else if (hover) {
        QCOMPARE(pixel(image, 0, 0), pal.color(QPalette::Light).rgb());
        QCOMPARE(pixel(image, w / 2, 0), pal.color(QPalette::Light).rgb());
        QCOMPARE(pixel(image, w - 1, h - 1), pal.color(QPalette::Dark).rgb());
        QCOMPARE(pixel(image, w - 1, h / 2), pal.color(QPalette::Dark).rgb());
        QCOMPARE(pixel(image, 1, 1), face);
    } else {
        QCOMPARE(pixel(image, 0, 0), face);
        QCOMPARE(pixel(image, w - 1, h - 1), face);
    }
}

void TestCButtonCor::weight600IsNormal()
{
    // Nothing is shown here: only the stored font is checked, not its painting.
    Rig rig(u"Note text font"_s);
    LogFont lf = CFonte::defaultLogFont();
    lf.lfWeight = 600;
    CFonte font;
    font.SetLogFont(lf, 0);
    rig.button->SetFonte(font);
    // Weight 600 is stored as 400, both in the log font and in the QFont used for painting.
    QCOMPARE(rig.button->GetFonte().GetLogFont().lfWeight, 400);
    QCOMPARE(rig.button->GetFonte().GetFont().weight(), QFont::Normal);
}

QTEST_MAIN(TestCButtonCor)
#include "TestCButtonCor.moc"
