/*
 * Exercises CNoteButton through a Qt Test suite: creation, hover and press tracking driven by real
 * window mouse events, the queued noteButton notification, repainting of the parent under the
 * button, glyph and bitmap drawing, the hover edge, and loading of the bitmap resources. Backdrop
 * stands in for the parent, painting a known colour and recording which regions it was asked to
 * repaint. ProbeButton flags the span of its release handler so a connected slot can tell whether
 * the notification fired synchronously. Rig shows a backdrop with one button, replays named steps
 * against the window and reports the button's state as a two-letter string. Pixel checks grab the
 * backdrop and crop to the button rectangle, because the button paints no background of its own.
 */
#include "ui/note/CNoteButton.h"

#include <QFile>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

// Paints a plain colour, or a horizontal gradient like a title bar, under its buttons, and
// remembers where it was asked to repaint.
class Backdrop : public QWidget
{
public:
    // An invalid gradientEnd, which is the default, selects a plain fill instead of the gradient.
    explicit Backdrop(const QColor& color, const QColor& gradientEnd = QColor())
        : m_color(color), m_end(gradientEnd)
    {
        // Tells Qt that paintEvent covers every pixel, so the widget's area is not cleared before
        // each paint.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // The 100 x 60 size holds kButtonRect and every point Rig moves to, such as (95, 55) and
        // (70, 40).
        setGeometry(100, 100, 100, 60);
    }

    // Union of all regions passed to paintEvent; tests reset it to empty and then wait for it to
    // cover the button.
    QRegion painted;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // Recorded before painting, so it reflects what Qt asked to repaint, including repaints
        // triggered by the child button.
        painted += event->region();
        QPainter painter(this);
        if (m_end.isValid()) {
            // The gradient runs from x = 0 to the full width, so colour changes only from left to
            // right.
            QLinearGradient gradient(0, 0, width(), 0);
            gradient.setColorAt(0, m_color);
            gradient.setColorAt(1, m_end);
            painter.fillRect(rect(), gradient);
        } else {
            painter.fillRect(rect(), m_color);
        }
    }

private:
    QColor m_color;
    QColor m_end;
};

// In backdrop coordinates this spans x 10..30 and y 10..29, and QRect::center gives (20, 19).
const QRect kButtonRect(10, 10, 21, 20);
// Any pixel in the button area that the button leaves unpainted comes out in exactly this colour.
const QColor kBackground(0x33, 0x66, 0x99);

QImage grabbed(QWidget& widget)
{
    // Converted to RGB32 so that pixel() values carry full alpha and compare directly with qRgb
    // values.
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The widget as it looks at a device pixel ratio, whatever the screen's.
QImage rendered(QWidget& widget, qreal ratio)
{
    // The image is sized in device pixels, so the 100 x 60 backdrop gives 200 x 120 at ratio 2;
    // setting the ratio lets render() keep drawing in logical coordinates.
    QImage image(widget.size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::green);
    widget.render(&image);
    return image;
}

QRgb rgb(const QColor& color)
{
    // QColor::rgb() sets alpha to 255, matching the pixels of an RGB32 image.
    return color.rgb();
}

// Where the close cross of an 8 x 7 box has its pixels at ratio 1.
bool inCross(int x, int y)
{
    // Two diagonals, each two pixels wide: row 0 gives x = 0, 1, 6 and 7, while at row 3 both
    // strokes fall on x = 3 and 4, where they cross.
    return x == y || x == y + 1 || x == 6 - y || x == 7 - y;
}

// Tells whether a notification arrives while the release is still being handled.
class ProbeButton : public CNoteButton
{
public:
    using CNoteButton::CNoteButton;
    // True only while the base release handler runs, so a directly connected slot that sees it
    // true was called from inside that handler.
    bool inRelease = false;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        inRelease = true;
        CNoteButton::mouseReleaseEvent(event);
        inRelease = false;
    }
};

// A button on a shown backdrop, moved and clicked through the window as a user would.
struct Rig
{
    // The backdrop is not shown here; tests that grab without calling show() render it off-screen.
    explicit Rig(const QColor& color = kBackground) : backdrop(color)
    {
        // The button is a Qt child of the backdrop and is deleted along with it; deleting it
        // earlier removes it from the backdrop's children.
        button = new ProbeButton(&backdrop);
        button->CreateButton(&backdrop, kButtonRect, 1500);
    }

    // Returns false when the window is not exposed in time, so callers wrap it in QVERIFY and
    // stop.
    bool show()
    {
        backdrop.show();
        if (!QTest::qWaitForWindowExposed(&backdrop))
            return false;
        // Away from the button and from every point the steps use: the pointer may still be
        // where an earlier test left it.
        QTest::mouseMove(backdrop.windowHandle(), QPoint(95, 55));
        return true;
    }

    void step(const QString& action)
    {
        // Events go to the top-level window, so Qt routes them to the button through normal hit
        // testing, enter and leave handling, and the implicit mouse grab.
        QWindow* window = backdrop.windowHandle();
        if (action == u"in"_s) {
            // Two points in turn, since a move to where the pointer already is may be dropped.
            pos = kButtonRect.center() + QPoint(moves++ % 2, 0);
            QTest::mouseMove(window, pos);
        } else if (action == u"out"_s) {
            // (70, 40) or (71, 40) lies inside the backdrop but outside the button, whose right
            // edge is x = 30.
            pos = QPoint(70, 40) + QPoint(moves++ % 2, 0);
            QTest::mouseMove(window, pos);
        } else if (action == u"press"_s) {
            // Press and release use the last position moved to, so each data row moves before it
            // presses.
            QTest::mousePress(window, Qt::LeftButton, {}, pos);
        } else if (action == u"release"_s) {
            QTest::mouseRelease(window, Qt::LeftButton, {}, pos);
        } else if (action == u"leave"_s) {
            // What the platform tells a window the pointer left it without a move over another.
            QEvent leave(QEvent::Leave);
            // Sent straight to the button rather than through the window, so the pointer position
            // does not change.
            QCoreApplication::sendEvent(button, &leave);
        } else {
            // Catches misspelt step names in the data tables.
            QFAIL(qPrintable(u"unknown step "_s + action));
        }
    }

    QString state() const
    {
        // One letter per flag: hovered and pressed gives "HP", pressed only gives "-P".
        return QString(button->isHover() ? u'H' : u'-') + (button->isPressed() ? u'P' : u'-');
    }

    Backdrop backdrop;
    ProbeButton* button = nullptr;
    QPoint pos;
    // Counts in and out moves, and its parity picks the one-pixel offset.
    int moves = 0;
};

} // namespace

class TestCNoteButton : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createButton();
    void createButtonWithoutParent();

    void mouseStates_data();
    void mouseStates();
    void notificationIsQueued();
    void noNotificationWithoutParent();
    void redrawRepaintsParentUnderButton();

    void textShowsGlyphNeverBitmap_data();
    void textShowsGlyphNeverBitmap();
    void closeCrossAtDoubleRatio();
    void sizeGripInBottomRightCorner();
    void transparentColorShowsParent_data();
    void transparentColorShowsParent();
    void drawTransparentBitmapKeysExactColor_data();
    void drawTransparentBitmapKeysExactColor();
    void drawTransparentBitmapCentresAndClips_data();
    void drawTransparentBitmapCentresAndClips();
    void edgeOnlyWithHover_data();
    void edgeOnlyWithHover();
    void unknownBitmapShowsNothing();

    void bitmapResources_data();
    void bitmapResources();
    void unknownBitmapResources_data();
    void unknownBitmapResources();
};

void TestCNoteButton::createButton()
{
    Backdrop backdrop(kBackground);
    // Created without a parent, so the check below shows that CreateButton itself reparents it to
    // the backdrop, which then owns and deletes it.
    auto* button = new CNoteButton;
    QVERIFY(button->CreateButton(&backdrop, QRect(5, 6, 21, 20), 1503));
    QCOMPARE(button->parentWidget(), &backdrop);
    QCOMPARE(button->geometry(), QRect(5, 6, 21, 20));
    QCOMPARE(button->id(), 1503);
    // The id is taken into the object name as well as being returned by id().
    QVERIFY(button->objectName().endsWith(u"1503"_s));
    QVERIFY(!button->isHidden());
    // Mouse tracking lets hover follow pointer moves while no mouse button is held.
    QVERIFY(button->hasMouseTracking());
    // With no auto-filled background the parent shows through everywhere the button does not draw.
    QVERIFY(!button->autoFillBackground());
    QCOMPARE(button->text(), QString());
    QCOMPARE(button->bitmap(), 0);
    // The default transparent colour is white, written as a COLORREF.
    QCOMPARE(button->transparentColor(), 0xFFFFFFu);
    QVERIFY(!button->isHover());
    QVERIFY(!button->isPressed());
}

void TestCNoteButton::createButtonWithoutParent()
{
    CNoteButton button;
    // Without a parent CreateButton fails and leaves the button hidden.
    QVERIFY(!button.CreateButton(nullptr, QRect(0, 0, 21, 20), 1500));
    QVERIFY(button.isHidden());
}

void TestCNoteButton::mouseStates_data()
{
    // Comma-separated step names, as understood by Rig::step.
    QTest::addColumn<QString>("steps");
    // Hover and pressed after each step: H hover, P pressed, - neither.
    QTest::addColumn<QString>("states");
    // How many noteButton signals have been delivered once pending events are processed.
    QTest::addColumn<int>("notifications");

    QTest::newRow("move in") << u"in"_s << u"H-"_s << 0;
    QTest::newRow("move in and out") << u"in,out"_s << u"H-,--"_s << 0;
    QTest::newRow("click") << u"in,press,release"_s << u"H-,HP,H-"_s << 1;
    QTest::newRow("two clicks") << u"in,press,release,press,release"_s << u"H-,HP,H-,HP,H-"_s << 2;
    // The press survives the pointer leaving; releasing outside clears it and sends nothing.
    QTest::newRow("release outside") << u"in,press,out,release"_s << u"H-,HP,-P,--"_s << 0;
    QTest::newRow("out and back in") << u"in,press,out,in,release"_s << u"H-,HP,-P,HP,H-"_s << 1;
    QTest::newRow("out, back, out")
        << u"in,press,out,in,out,release"_s << u"H-,HP,-P,HP,-P,--"_s << 0;
    QTest::newRow("leave held keeps press")
        << u"in,press,leave,in,release"_s << u"H-,HP,-P,HP,H-"_s << 1;
    // A leave event clears hover but keeps the press, and since the pointer still sits over the
    // button, the release notifies even though hover is gone.
    QTest::newRow("leave held, release on it")
        << u"in,press,leave,release"_s << u"H-,HP,-P,--"_s << 1;
    QTest::newRow("leave without button") << u"in,leave"_s << u"H-,--"_s << 0;
    // The press lands on the backdrop, which takes the implicit mouse grab, so the button sees
    // neither the move in nor the release.
    QTest::newRow("press elsewhere, release on it")
        << u"out,press,in,release"_s << u"--,--,--,--"_s << 0;
}

void TestCNoteButton::mouseStates()
{
    QFETCH(QString, steps);
    QFETCH(QString, states);
    QFETCH(int, notifications);

    Rig rig;
    QVERIFY(rig.show());
    // The spy sees every emission, including those delivered later from the event queue.
    QSignalSpy spy(rig.button, &CNoteButton::noteButton);
    // Posted like a message: never emitted while the release is being handled.
    int emittedInHandler = 0;
    // Same thread with a context object, so the lambda runs directly at emission and samples
    // inRelease at that moment.
    connect(rig.button, &CNoteButton::noteButton, rig.button,
            [&rig, &emittedInHandler] { emittedInHandler += rig.button->inRelease; });
    const QStringList actions = steps.split(u',');
    const QStringList expected = states.split(u',');
    // Each step must have exactly one expected state.
    QCOMPARE(actions.size(), expected.size());
    for (qsizetype i = 0; i < actions.size(); ++i) {
        rig.step(actions.at(i));
        QCOMPARE(rig.state(), expected.at(i));
    }
    // Delivers any queued notification before the signals are counted.
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), notifications);
    QCOMPARE(emittedInHandler, 0);
    // Each emission carries the emitting button as its first argument.
    for (const QList<QVariant>& arguments : std::as_const(spy))
        QCOMPARE(arguments.at(0).value<CNoteButton*>(), rig.button);
}

void TestCNoteButton::notificationIsQueued()
{
    Rig rig;
    QSignalSpy spy(rig.button, &CNoteButton::noteButton);
    // NotifyParent only posts the notification: nothing is emitted until the event loop runs.
    rig.button->NotifyParent();
    QCOMPARE(spy.count(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<CNoteButton*>(), rig.button);
    // A second pass shows that one call yields exactly one emission.
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 1);

    // A button gone before the notification is delivered takes it with it.
    rig.button->NotifyParent();
    // Deleting the button drops its pending notification, so the count stays at 1; rig.button is
    // left dangling and is not used again.
    delete rig.button;
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 1);
}

void TestCNoteButton::noNotificationWithoutParent()
{
    // A top-level button: presses and releases are still tracked, but neither clicking nor
    // NotifyParent emits anything.
    CNoteButton button;
    button.setGeometry(300, 300, 21, 20);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy spy(&button, &CNoteButton::noteButton);
    QWindow* window = button.windowHandle();
    // For a 21 x 20 rectangle this is (10, 9).
    const QPoint centre = button.rect().center();
    QTest::mouseMove(window, centre);
    QTest::mousePress(window, Qt::LeftButton, {}, centre);
    QVERIFY(button.isPressed());
    QTest::mouseRelease(window, Qt::LeftButton, {}, centre);
    QVERIFY(!button.isPressed());
    button.NotifyParent();
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);
}

void TestCNoteButton::redrawRepaintsParentUnderButton()
{
    Rig rig;
    QVERIFY(rig.show());
    // Waits for the first exposure paint, then clears the record so that only repaints caused by
    // Redraw count.
    QTRY_VERIFY(!rig.backdrop.painted.isEmpty());
    rig.backdrop.painted = QRegion();
    rig.button->Redraw();
    // Since the button has no background, Redraw must make the parent repaint the area beneath it.
    QTRY_VERIFY(rig.backdrop.painted.contains(kButtonRect));
}

void TestCNoteButton::textShowsGlyphNeverBitmap_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("close cross") << u"r"_s;
    QTest::newRow("other glyph") << u"x"_s;
    QTest::newRow("word") << u"Ok"_s;
}

void TestCNoteButton::textShowsGlyphNeverBitmap()
{
    QFETCH(QString, text);
    Rig rig;
    // The bitmap is set before the text, and the checks below show the text is drawn instead of
    // it.
    rig.button->SetTransparentColor(0xFF00FF);
    rig.button->SetBitmap(239); // a red screen: any red pixel would be the bitmap
    QCOMPARE(rig.button->bitmap(), 239);
    rig.button->SetText(text);
    const QImage image = grabbed(rig.backdrop).copy(kButtonRect);

    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Any strongly red pixel would come from the bitmap, which must not be drawn.
            QVERIFY2(!(pixel.red() > 150 && pixel.green() < 80 && pixel.blue() < 80),
                     qPrintable(u"bitmap pixel at %1,%2"_s.arg(x).arg(y)));
            // Counts glyph pixels, so the test fails if nothing was drawn at all.
            if (pixel.lightness() < 60)
                ++dark;
        }
    }
    QVERIFY(dark > 0);

    if (text == u"r"_s) {
        // At ratio 1 the cross is exactly the glyph's pixels, centred: (21 - 8) / 2, (20 - 7) / 2.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // The offsets come from (21 - 8) / 2 = 6 and (20 - 7) / 2 = 6 in integer division.
                const int cx = x - 6, cy = y - 6;
                const bool cross = cx >= 0 && cx < 8 && cy >= 0 && cy < 7 && inCross(cx, cy);
                // Exact values: at ratio 1 the cross is drawn with no antialiasing.
                QCOMPARE(image.pixel(x, y), cross ? qRgb(0, 0, 0) : rgb(kBackground));
            }
        }
    }
}

void TestCNoteButton::closeCrossAtDoubleRatio()
{
    Rig rig;
    rig.button->SetText(u"r"_s);
    // Rendered at ratio 2 no matter what the screen's ratio is.
    const QImage image = rendered(rig.backdrop, 2.0);
    // Every black device pixel lies in the cross's logical box, drawn at device resolution:
    // strokes two logical pixels wide are four device pixels wide on each row.
    const QRect box((kButtonRect.left() + 6) * 2, (kButtonRect.top() + 6) * 2, 16, 14);
    int black = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == qRgb(0, 0, 0)) {
                QVERIFY2(box.contains(x, y), qPrintable(u"%1,%2"_s.arg(x).arg(y)));
                ++black;
            }
        }
    }
    // The rows above the crossing, the first one cut by the box.
    for (int y = box.top() + 1; y < box.top() + 6; ++y) {
        int run = 0;
        for (int x = box.left(); x < box.left() + 8; ++x)
            run += image.pixel(x, y) == qRgb(0, 0, 0);
        QCOMPARE(run, 4);
    }
    QVERIFY(black > 0);
    // Symmetric left to right, as the glyph is.
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = 0; x < box.width(); ++x)
            QCOMPARE(image.pixel(box.left() + x, y), image.pixel(box.right() - x, y));
    }
}

void TestCNoteButton::sizeGripInBottomRightCorner()
{
    QImage image(13, 15, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // Draws the size grip glyph into the whole 13 x 15 image.
        CNoteButton::drawGlyph(painter, image.rect(), u'o', Qt::black);
    }
    auto isBlack = [&](int x, int y) { return image.pixel(x, y) == qRgb(0, 0, 0); };
    QString bottom;
    for (int x = 0; x < image.width(); ++x)
        bottom += isBlack(x, 14) ? u'B' : u'.';
    // The bottom row crosses three strokes, each two pixels wide, with two clear pixels between
    // them.
    QCOMPARE(bottom, u"..BB..BB..BB."_s);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Only the bottom-right 12 x 12 corner, symmetric about its diagonal.
            if (isBlack(x, y)) {
                // Columns 1..12 and rows 3..14 form the 12 x 12 corner.
                QVERIFY(x >= 1 && y >= 3);
                // With corner coordinates u = x - 1 and v = y - 3 this swaps u and v; for example
                // (4, 14) maps to (12, 6).
                QVERIFY(isBlack(y - 2, x + 2));
            }
        }
    }
}

void TestCNoteButton::transparentColorShowsParent_data()
{
    // A COLORREF value, with red in the low byte.
    QTest::addColumn<quint32>("transparent");
    QTest::addColumn<bool>("whiteShows");
    QTest::newRow("magenta") << 0xFF00FFu << true;
    QTest::newRow("white") << 0xFFFFFFu << false;
}

void TestCNoteButton::transparentColorShowsParent()
{
    QFETCH(quint32, transparent);
    QFETCH(bool, whiteShows);
    Rig rig;
    rig.button->SetTransparentColor(transparent);
    rig.button->SetBitmap(238); // a monitor, 15 x 16: at (3, 2) in the button
    const QImage image = grabbed(rig.backdrop).copy(kButtonRect);
    const QPoint origin(3, 2);
    // Outside the picture and in its empty corners the backdrop shows.
    QCOMPARE(image.pixel(0, 0), rgb(kBackground));
    QCOMPARE(image.pixel(origin), rgb(kBackground));
    // The outline is black either way.
    QCOMPARE(image.pixel(origin + QPoint(1, 0)), qRgb(0, 0, 0));
    // The case's white highlight is left out only when white is the transparent colour.
    QCOMPARE(image.pixel(origin + QPoint(1, 1)),
             whiteShows ? qRgb(255, 255, 255) : rgb(kBackground));
    // The screen is green either way.
    const QColor screen = image.pixelColor(origin + QPoint(7, 6));
    // Thresholds rather than an exact colour, since only the screen's hue is being checked.
    QVERIFY(screen.green() > 150 && screen.red() < 80 && screen.blue() < 80);
}

void TestCNoteButton::drawTransparentBitmapKeysExactColor_data()
{
    QTest::addColumn<quint32>("transparent");
    QTest::addColumn<QList<bool>>("shown"); // white, magenta, red, blue, near-white
    QTest::newRow("magenta") << 0xFF00FFu << QList<bool>{true, false, true, true, true};
    QTest::newRow("white") << 0xFFFFFFu << QList<bool>{false, true, true, true, true};
    // A COLORREF holds red in its low byte.
    QTest::newRow("red") << 0x0000FFu << QList<bool>{true, true, false, true, true};
    // Blue is the third byte, so 0xFF0000 keys qRgb(0, 0, 255).
    QTest::newRow("blue") << 0xFF0000u << QList<bool>{true, true, true, false, true};
    QTest::newRow("no such colour") << 0x123456u << QList<bool>{true, true, true, true, true};
}

void TestCNoteButton::drawTransparentBitmapKeysExactColor()
{
    QFETCH(quint32, transparent);
    QFETCH(QList<bool>, shown);
    // Near-white differs from white by one in red, which shows the key match is exact and has no
    // tolerance.
    const QList<QRgb> colours = {qRgb(255, 255, 255), qRgb(255, 0, 255), qRgb(255, 0, 0),
                                 qRgb(0, 0, 255), qRgb(254, 255, 255)};
    QImage bitmap(int(colours.size()), 1, QImage::Format_RGB32);
    for (int x = 0; x < bitmap.width(); ++x)
        bitmap.setPixel(x, 0, colours.at(x));

    const QRgb background = qRgb(10, 200, 30);
    // The target is the same size as the bitmap, so centring adds no offset and pixel x maps to
    // pixel x.
    QImage target(bitmap.width(), 1, QImage::Format_RGB32);
    target.fill(background);
    {
        QPainter painter(&target);
        CNoteButton::DrawTransparentBitmap(painter, target.rect(), bitmap, transparent);
    }
    for (int x = 0; x < bitmap.width(); ++x)
        QCOMPARE(target.pixel(x, 0), shown.at(x) ? colours.at(x) : background);
    // The bitmap itself is not changed.
    QCOMPARE(bitmap.pixel(0, 0), colours.at(0));
}

void TestCNoteButton::drawTransparentBitmapCentresAndClips_data()
{
    QTest::addColumn<QSize>("rect");
    QTest::addColumn<QSize>("bitmap");
    // The expected offset is (rect - bitmap) / 2 in integer arithmetic; for the first row, (21 -
    // 15) / 2 = 3 and (20 - 10) / 2 = 5.
    QTest::addColumn<QPoint>("offset");
    QTest::newRow("pin in a title button") << QSize(21, 20) << QSize(15, 10) << QPoint(3, 5);
    QTest::newRow("odd difference rounds down") << QSize(20, 20) << QSize(15, 11) << QPoint(2, 4);
    QTest::newRow("same size") << QSize(6, 11) << QSize(6, 11) << QPoint(0, 0);
    // Larger than the rectangle: negative offsets, truncated toward zero, and clipped.
    QTest::newRow("larger by one") << QSize(5, 5) << QSize(6, 6) << QPoint(0, 0);
    QTest::newRow("larger by three") << QSize(10, 10) << QSize(13, 13) << QPoint(-1, -1);
    // (10 - 14) / 2 = -2 clips two columns on each side, while (10 - 3) / 2 = 3 centres it
    // vertically.
    QTest::newRow("wider, lower") << QSize(10, 10) << QSize(14, 3) << QPoint(-2, 3);
}

void TestCNoteButton::drawTransparentBitmapCentresAndClips()
{
    QFETCH(QSize, rect);
    QFETCH(QSize, bitmap);
    QFETCH(QPoint, offset);
    // Each pixel tells where it comes from.
    QImage image(bitmap, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(10 + 10 * x, 10 + 10 * y, 200));
    }
    const QRgb background = qRgb(1, 2, 3);
    QImage target(40, 40, QImage::Format_RGB32);
    target.fill(background);
    // Placed at (12, 9) inside a 40 x 40 target, so any drawing outside r would show up against
    // the background.
    const QRect r(QPoint(12, 9), rect);
    {
        QPainter painter(&target);
        CNoteButton::DrawTransparentBitmap(painter, r, image, 0xFFFFFF);
    }
    for (int y = 0; y < target.height(); ++y) {
        for (int x = 0; x < target.width(); ++x) {
            // The bitmap pixel that should land at (x, y) once centring is applied.
            const QPoint source = QPoint(x, y) - r.topLeft() - offset;
            // Drawn only where r and the shifted bitmap overlap, which covers both the centring
            // and the clipping.
            const bool drawn = r.contains(x, y) && image.rect().contains(source);
            QCOMPARE(target.pixel(x, y), drawn ? image.pixel(source) : background);
        }
    }
}

void TestCNoteButton::edgeOnlyWithHover_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("edge"); // none, raised, sunken
    QTest::newRow("idle") << QString() << u"none"_s;
    QTest::newRow("hover") << u"in"_s << u"raised"_s;
    QTest::newRow("hover, pressed") << u"in,press"_s << u"sunken"_s;
    QTest::newRow("pressed, pointer outside") << u"in,press,out"_s << u"none"_s;
    QTest::newRow("pressed, back over it") << u"in,press,out,in"_s << u"sunken"_s;
    QTest::newRow("released") << u"in,press,release"_s << u"raised"_s;
    QTest::newRow("left") << u"in,out"_s << u"none"_s;
}

void TestCNoteButton::edgeOnlyWithHover()
{
    QFETCH(QString, steps);
    QFETCH(QString, edge);
    Rig rig;
    QPalette palette = rig.button->palette();
    // Four distinct colours, so each edge line shows which palette role painted it.
    const QColor light(0xF0, 0xF0, 0x00), midlight(0x00, 0xF0, 0xF0), dark(0x80, 0x00, 0x00),
        shadow(0x00, 0x00, 0x80);
    palette.setColor(QPalette::Light, light);
    palette.setColor(QPalette::Midlight, midlight);
    palette.setColor(QPalette::Dark, dark);
    palette.setColor(QPalette::Shadow, shadow);
    rig.button->setPalette(palette);
    QVERIFY(rig.show());
    if (!steps.isEmpty()) {
        for (const QString& step : steps.split(u','))
            rig.step(step);
    }
    const QImage image = grabbed(rig.backdrop).copy(kButtonRect);
    // For the 21 x 20 button, r = 20 and b = 19.
    const int r = image.width() - 1, b = image.height() - 1;

    // The last two entries are the top-right and bottom-left corners, checked at (r, 0) and (0,
    // b).
    QHash<QString, QList<QRgb>> expected; // top-left, bottom-right, inner top-left, inner b-r
    const QRgb bg = rgb(kBackground);
    expected[u"none"_s] = {bg, bg, bg, bg, bg, bg};
    // Top-left light, bottom-right dark; the bottom and right lines own the far corners.
    expected[u"raised"_s] = {rgb(light), rgb(dark), bg, bg, rgb(dark), rgb(dark)};
    // Sunken reverses the outer pair and adds an inner frame in shadow and midlight, with light
    // taking the far corners.
    expected[u"sunken"_s] = {rgb(dark),     rgb(light), rgb(shadow),
                             rgb(midlight), rgb(light), rgb(light)};
    const QList<QRgb> want = expected.value(edge);
    QCOMPARE(image.pixel(0, 0), want[0]);
    QCOMPARE(image.pixel(r, b), want[1]);
    QCOMPARE(image.pixel(1, 1), want[2]);
    QCOMPARE(image.pixel(r - 1, b - 1), want[3]);
    QCOMPARE(image.pixel(r, 0), want[4]);
    QCOMPARE(image.pixel(0, b), want[5]);
    // Whole lines, not only corners.
    QCOMPARE(image.pixel(r / 2, 0), want[0]);
    QCOMPARE(image.pixel(0, b / 2), want[0]);
    QCOMPARE(image.pixel(r / 2, b), want[1]);
    QCOMPARE(image.pixel(r, b / 2), want[1]);
    // The middle is never painted: the button has no background.
    QCOMPARE(image.pixel(r / 2, b / 2), bg);
    QCOMPARE(image.pixel(2, 2), bg);
}

void TestCNoteButton::unknownBitmapShowsNothing()
{
    Rig rig;
    // A known resource id is accepted and reported back.
    rig.button->SetBitmap(236);
    QCOMPARE(rig.button->bitmap(), 236);
    // An unknown id resets the bitmap to 0, and the grab shows that nothing from the previous
    // bitmap is drawn.
    rig.button->SetBitmap(999);
    QCOMPARE(rig.button->bitmap(), 0);
    const QImage image = grabbed(rig.backdrop).copy(kButtonRect);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(image.pixel(x, y), rgb(kBackground));
    }
}

void TestCNoteButton::bitmapResources_data()
{
    QTest::addColumn<int>("resource");
    QTest::addColumn<QSize>("size");
    // The colour the bitmap is shown with as transparent; it must not occur in the picture.
    QTest::addColumn<quint32>("transparent");
    QTest::newRow("pin, side") << 236 << QSize(15, 10) << 0xFFFFFFu;
    QTest::newRow("pin, head-on") << 237 << QSize(12, 12) << 0xFFFFFFu;
    QTest::newRow("paper clip") << 138 << QSize(6, 11) << 0xFFFFFFu;
    QTest::newRow("monitor, dark") << 143 << QSize(15, 16) << 0xFF00FFu;
    QTest::newRow("monitor, green") << 238 << QSize(15, 16) << 0xFF00FFu;
    QTest::newRow("monitor, red") << 239 << QSize(15, 16) << 0xFF00FFu;
    QTest::newRow("arrows") << 149 << QSize(11, 12) << 0xFF00FFu;
    QTest::newRow("paint brush") << 146 << QSize(14, 14) << 0xFF00FFu;
    QTest::newRow("letter A") << 240 << QSize(14, 14) << 0xFF00FFu;
    QTest::newRow("hammer") << 147 << QSize(14, 13) << 0xFF00FFu;
    QTest::newRow("floppy disk") << 148 << QSize(13, 13) << 0xFF00FFu;
    QTest::newRow("exit: dot in a ring") << 241 << QSize(13, 13) << 0xFF00FFu;
    QTest::newRow("show all: arrow up") << 242 << QSize(13, 13) << 0xFF00FFu;
    QTest::newRow("hide all: arrow down") << 243 << QSize(13, 13) << 0xFF00FFu;
    QTest::newRow("new note: red note") << 244 << QSize(13, 13) << 0xFF00FFu;
}

void TestCNoteButton::bitmapResources()
{
    QFETCH(int, resource);
    QFETCH(QSize, size);
    QFETCH(quint32, transparent);
    // Each id has a matching SVG under :/bitmaps in the Qt resource system.
    QVERIFY(QFile::exists(u":/bitmaps/bmp%1.svg"_s.arg(resource)));
    // Turns the COLORREF into a QRgb: 0xFF00FF gives qRgb(255, 0, 255) and 0xFFFFFF gives white.
    const QRgb key = qRgb(transparent & 0xFF, (transparent >> 8) & 0xFF, transparent >> 16);

    QImage single;
    // Ratio 1 runs first, so single is set before the ratio 2 pass compares against it.
    for (const qreal ratio : {1.0, 2.0}) {
        const QImage image = CNoteButton::bitmapImage(resource, ratio);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), size * ratio);
        QCOMPARE(image.devicePixelRatio(), ratio);
        QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
        int opaque = 0, clear = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                // Drawn on the pixel grid: every pixel is covered entirely or not at all.
                QVERIFY2(qAlpha(pixel) == 0 || qAlpha(pixel) == 255,
                         qPrintable(u"%1,%2 at %3"_s.arg(x).arg(y).arg(ratio)));
                // Opaque pixels carry alpha 255, like the key, so a match would mean the key
                // colour was drawn.
                QVERIFY(pixel != key);
                qAlpha(pixel) ? ++opaque : ++clear;
            }
        }
        QVERIFY(opaque > 0);
        if (ratio == 1.0) {
            single = image;
            continue;
        }
        // The double size is the same picture, each pixel as a 2 x 2 square.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(image.pixel(x, y), single.pixel(x / 2, y / 2));
        }
    }
    // Cached: the same image again.
    QCOMPARE(CNoteButton::bitmapImage(resource, 2.0).cacheKey(),
             CNoteButton::bitmapImage(resource, 2.0).cacheKey());
}

void TestCNoteButton::unknownBitmapResources_data()
{
    QTest::addColumn<int>("resource");
    // Ids next to known ones, plus zero, a negative id and a large one; each must give a null
    // image at both ratios.
    for (const int resource : {0, -1, 137, 139, 144, 150, 235, 245, 999})
        QTest::addRow("%d", resource) << resource;
}

void TestCNoteButton::unknownBitmapResources()
{
    QFETCH(int, resource);
    QVERIFY(CNoteButton::bitmapImage(resource, 1.0).isNull());
    QVERIFY(CNoteButton::bitmapImage(resource, 2.0).isNull());
}

// Creates the application object and runs the private slots in the order they are declared.
QTEST_MAIN(TestCNoteButton)
#include "TestCNoteButton.moc"
