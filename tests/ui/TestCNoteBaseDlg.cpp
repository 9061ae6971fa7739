/*
 * Drives CNoteBaseDlg, a frameless note window, through Qt Test. Each test builds a Frame inside a
 * TempEnvironment, calls CreateFrame and then checks geometry, stored settings, key handling,
 * mouse handling or painting. Settings are written with platform::Settings before CreateFrame so
 * the frame reads them, or read back after SaveDefaults. Frame overrides the two subclass hooks to
 * count close requests and record reported changes, which lets tests tell user actions from
 * program-made ones. Data-driven tests pair an X_data slot that declares columns and rows with an
 * X slot that fetches them by name.
 */
#include "notes/CharFormat.h"
#include "platform/Settings.h"
#include "ui/note/CEditTitulo.h"
#include "ui/note/CNoteBaseDlg.h"
#include "ui/note/CNoteButton.h"

#include "TestSupport.h"

#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

// Packs each value as four little-endian bytes, in order, which is the layout the frame's binary
// settings are compared against. For example, ints({1}) gives 01 00 00 00, ints({30, 20}) gives
// eight bytes, and an empty list gives an empty array.
QByteArray ints(std::initializer_list<qint32> values)
{
    QByteArray bytes;
    for (qint32 v : values) {
        char b[4];
        qToLittleEndian<qint32>(v, b);
        bytes.append(b, 4);
    }
    return bytes;
}

// A frame that records what its subclass hooks would be told.
class Frame : public CNoteBaseDlg
{
public:
    using CNoteBaseDlg::preTranslateKey;
    // Incremented by requestClose. A posted close request is counted only once the event loop has
    // run.
    int closeRequests = 0;
    // Records every Change passed to onUserChange, in order. Sizes set by the program leave it
    // empty, as layoutAfterResize checks.
    QList<Change> changes;

protected:
    void requestClose() override { ++closeRequests; }
    void onUserChange(Change change) override { changes << change; }
};

// Takes device-pixel coordinates, so callers scale logical points by the image's device pixel
// ratio first.
QColor pixel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

} // namespace

// Each private slot is one test. A slot X_data supplies rows, and slot X runs once for each row.
class TestCNoteBaseDlg : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hitTestEdge_data();
    void hitTestEdge();
    void layoutAfterCreation();
    void layoutAfterResize();
    void defaults_data();
    void defaults();
    void saveDefaultsWritesEveryValue();
    void keyboard_data();
    void keyboard();
    void ctrlTTogglesTopMostAndPin();
    void ctrlHHides();
    void keysOfChildrenReachTheFrame();
    void closeButtonRequestsClose();
    void doubleClickEditsTitleOnlyBetweenButtons_data();
    void doubleClickEditsTitleOnlyBetweenButtons();
    void renderedPixels();
    void titleLineIsOneLine();
    void dragOffscreenMovesAndSizes();
    void dragStartsWhereThePressSaysTheNoteIs();
    void clicksReachTheFrame_data();
    void clicksReachTheFrame();
};

// The codes also pin the row boundaries. A y of at most 4 is the top band. The bottom band starts
// at y = 76 in the left and middle columns, but only at y = 77 in the right column.
void TestCNoteBaseDlg::hitTestEdge_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("zone");
    // A 100 x 80 frame, margin 4: columns x <= 4, 4 < x < 96, x >= 96.
    QTest::newRow("top-left corner") << QPoint(0, 0) << 4;
    QTest::newRow("top-left at margin") << QPoint(4, 4) << 4;
    QTest::newRow("left") << QPoint(2, 40) << 1;
    QTest::newRow("left, row h-m-1") << QPoint(2, 75) << 1;
    QTest::newRow("bottom-left at row h-m") << QPoint(2, 76) << 7;
    QTest::newRow("top") << QPoint(50, 3) << 3;
    QTest::newRow("middle") << QPoint(50, 40) << 0;
    QTest::newRow("middle just past margin") << QPoint(5, 5) << 0;
    QTest::newRow("bottom at row h-m") << QPoint(50, 76) << 6;
    QTest::newRow("top-right") << QPoint(96, 4) << 5;
    QTest::newRow("right") << QPoint(99, 40) << 2;
    QTest::newRow("right still at row h-m") << QPoint(97, 76) << 2;
    QTest::newRow("bottom-right past row h-m") << QPoint(97, 77) << 8;
    QTest::newRow("right column begins at w-m") << QPoint(96, 40) << 2;
    QTest::newRow("middle column ends at w-m-1") << QPoint(95, 40) << 0;
}

// The resize gives the 100 x 80 size the rows assume. Without it, CreateFrame's 290 x 190 would
// move every right and bottom boundary.
void TestCNoteBaseDlg::hitTestEdge()
{
    QFETCH(QPoint, point);
    QFETCH(int, zone);
    TempEnvironment env;
    Frame frame;
    QVERIFY(frame.CreateFrame(nullptr));
    frame.resize(100, 80);
    QCOMPARE(frame.HitTestEdge(point), zone);
}

void TestCNoteBaseDlg::layoutAfterCreation()
{
    TempEnvironment env; // no settings at all: the creation rectangle stays
    Frame frame;
    QVERIFY(frame.CreateFrame(nullptr));
    // With no settings the frame takes the rectangle from 10,10 to 300,200, which is 290 x 190.
    QCOMPARE(frame.geometry(), QRect(10, 10, 290, 190));
    // FrameRect holds left, top, right and bottom rather than a width and height. The title bar
    // runs from 1 to 289, one inside the 290-wide outline. Its text runs from 22, just past the
    // 20-wide pin button at x = 1, to 268, where the close button starts.
    QCOMPARE(frame.titleBarRect(), (FrameRect{1, 1, 289, 22}));
    QCOMPARE(frame.titleTextRect(), (FrameRect{22, 1, 268, 22}));
    // Right after creation the close button sits at y = 1 and ends at y = 21.
    QCOMPARE(frame.closeButton()->geometry(), QRect(268, 1, 21, 20));
    QCOMPARE(frame.pinButton()->geometry(), QRect(1, 1, 20, 20));
    QCOMPARE(frame.attachButton()->geometry().size(), QSize(21, 21));
    // The attachments button already has its 21 x 21 size but starts hidden.
    QVERIFY(frame.attachButton()->isHidden());
    QCOMPARE(frame.closeButton()->text(), u"r"_s);
    QCOMPARE(frame.pinButton()->bitmap(), int(CNoteBaseDlg::kPinOff));
    QVERIFY(frame.titleEditor()->isHidden());
    QVERIFY(frame.windowFlags() & Qt::Tool);
    QVERIFY(frame.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(frame.acceptDrops());
    // CreateFrame leaves the window hidden, so callers show it themselves.
    QVERIFY(!frame.isVisible());
}

void TestCNoteBaseDlg::layoutAfterResize()
{
    TempEnvironment env;
    Frame frame;
    QVERIFY(frame.CreateFrame(nullptr));
    frame.show();
    frame.resize(200, 150);
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // The status line is as high as the attachments button (21) plus the border.
    QCOMPARE(frame.statusRect(), (FrameRect{1, 150 - 22, 199, 149}));
    QCOMPARE(frame.titleBarRect(), (FrameRect{1, 1, 199, 22}));
    // The text's right end follows the width: the frame is 90 narrower than at creation, so the
    // end is 268 - 90 = 178.
    QCOMPARE(frame.titleTextRect().right, 268 - 90);
    // Once shown and resized, the close button sits at y = 2 and 22 in from the right edge, not at
    // the y = 1 seen straight after creation.
    QCOMPARE(frame.closeButton()->pos(), QPoint(200 - 22, 2));
    // The attachments button sits at the top of the status line, ending 10 short of the right
    // border at 199.
    QCOMPARE(frame.attachButton()->pos(), QPoint(199 - 21 - 10, 150 - 22));
    // Mouse resizing in dragOffscreenMovesAndSizes stops at this 50 x 41 minimum.
    QCOMPARE(frame.minimumSize(), QSize(50, 41));
    QVERIFY(frame.changes.isEmpty()); // the program sized it, not the user
}

void TestCNoteBaseDlg::defaults_data()
{
    // A value that is a QByteArray is written as binary and any other value as a string, following
    // how defaults() reads the map.
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("title");
    QTest::addColumn<quint32>("background");
    QTest::addColumn<bool>("closeAtSend");

    // With no stored values at all the default is 290 wide. Any stored value, even an unrelated
    // one, gives a 190 x 190 default instead, as the following rows show.
    QTest::newRow("no key") << QVariantMap{} << QRect(10, 10, 290, 190) << QString()
                            << quint32(0xFFFFFF) << false;
    QTest::newRow("key without Posicao")
        << QVariantMap{{u"PathNotes"_s, u"/tmp/x/"_s}} << QRect(10, 10, 190, 190) << QString()
        << quint32(0xFFFFFF) << false;
    // Posicao is read as left, top, right, bottom, so 40,50,340,300 becomes a 300 x 250 rectangle
    // at 40,50.
    QTest::newRow("every value") << QVariantMap{{u"Posicao"_s, ints({40, 50, 340, 300})},
                                                {u"CorFundo"_s, ints({0x80FFFF})},
                                                {u"Titulo"_s, u"Lembrete"_s},
                                                {u"FecharEnviar"_s, ints({1})}}
                                 << QRect(40, 50, 300, 250) << u"Lembrete"_s << quint32(0x80FFFF)
                                 << true;
    // Titles of more than 200 characters are dropped entirely rather than cut; the next row shows
    // that exactly 200 is kept.
    QTest::newRow("title longer than 200 is empty")
        << QVariantMap{{u"Titulo"_s, QString(201, u'x')}} << QRect(10, 10, 190, 190) << QString()
        << quint32(0xFFFFFF) << false;
    QTest::newRow("title of 200 fits")
        << QVariantMap{{u"Titulo"_s, QString(200, u'y')}} << QRect(10, 10, 190, 190)
        << QString(200, u'y') << quint32(0xFFFFFF) << false;
    // Only 1 reads as true, so 2 leaves the flag false.
    QTest::newRow("FecharEnviar 2 reads as 0")
        << QVariantMap{{u"FecharEnviar"_s, ints({2})}} << QRect(10, 10, 190, 190) << QString()
        << quint32(0xFFFFFF) << false;
    // Five ints, one more than Posicao holds, are ignored as a whole.
    QTest::newRow("Posicao too long keeps the default")
        << QVariantMap{{u"Posicao"_s, ints({40, 50, 340, 300, 7})}} << QRect(10, 10, 190, 190)
        << QString() << quint32(0xFFFFFF) << false;
    // Two ints replace only left and top and keep the default right of 200 and bottom of 200. So
    // 30,20 gives 170 x 180.
    QTest::newRow("short Posicao fills what it holds")
        << QVariantMap{{u"Posicao"_s, ints({30, 20})}} << QRect(30, 20, 170, 180) << QString()
        << quint32(0xFFFFFF) << false;
}

void TestCNoteBaseDlg::defaults()
{
    QFETCH(QVariantMap, values);
    QFETCH(QRect, geometry);
    QFETCH(QString, title);
    QFETCH(quint32, background);
    QFETCH(bool, closeAtSend);
    TempEnvironment env;
    {
        // The inner block ends this Settings object's life before the frame reads the settings in
        // CreateFrame.
        platform::Settings settings;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            // The type of each value chooses between binary and string storage, matching how the
            // frame reads each key.
            if (it.value().typeId() == QMetaType::QByteArray)
                QVERIFY(settings.setBinary(it.key(), it.value().toByteArray()));
            else
                QVERIFY(settings.setString(it.key(), it.value().toString()));
        }
    }
    Frame frame;
    QVERIFY(frame.CreateFrame(nullptr));
    QCOMPARE(frame.geometry(), geometry);
    QCOMPARE(frame.GetTitle(), title);
    QCOMPARE(frame.GetBackgroundColor(), background);
    QCOMPARE(frame.m_bCloseAtSend, closeAtSend);
}

void TestCNoteBaseDlg::saveDefaultsWritesEveryValue()
{
    TempEnvironment env;
    Frame frame;
    QVERIFY(frame.CreateFrame(nullptr));
    // This is stored as Posicao with right = 60 + 250 = 310 and bottom = 70 + 180 = 250, as the
    // first check after SaveDefaults confirms.
    frame.setGeometry(60, 70, 250, 180);
    frame.SetTitle(u"Compras"_s);
    frame.SetBackgroundColor(0x00C0FFEE);
    frame.m_crTitleBegin = 0x00112233;
    frame.m_crTitleEnd = 0x00445566;
    CFonte bold;
    bold.SetCharFormat(CharFormat::make(u"Comic Sans MS"_s, 240, CharFormat::kBold, 0x000080));
    // The mask 1 | 4 reaches the title and status fonts but not the text font, as the three font
    // checks below show.
    frame.ApplyFont(1 | 4, bold);
    frame.m_bCloseAtSend = true;
    frame.SaveDefaults();

    platform::Settings settings;
    QCOMPARE(settings.binary(u"Posicao"_s).value(), ints({60, 70, 310, 250}));
    QCOMPARE(settings.string(u"Titulo"_s).value(), u"Compras"_s);
    QCOMPARE(settings.binary(u"CorFundo"_s).value(), ints({0x00C0FFEE}));
    QCOMPARE(settings.binary(u"CorTitulo"_s).value(), ints({0x00112233, 0x00445566}));
    const QByteArray title = settings.binary(u"FonteTitulo"_s).value();
    // A stored font is a 60-byte record that CharFormat::fromBytes reads back.
    QCOMPARE(title.size(), 60);
    QCOMPARE(CharFormat::fromBytes(title.constData()).faceName(), u"Comic Sans MS"_s);
    QCOMPARE(CharFormat::fromBytes(title.constData()).effects() & CharFormat::kBold,
             CharFormat::kBold);
    QCOMPARE(settings.binary(u"FonteStatus"_s).value(), title);
    QVERIFY(settings.binary(u"FonteTexto"_s).value() != title);
    QCOMPARE(settings.binary(u"FecharEnviar"_s).value(), ints({1}));

    // A new frame starts from what was saved.
    Frame next;
    QVERIFY(next.CreateFrame(nullptr));
    QCOMPARE(next.geometry(), QRect(60, 70, 250, 180));
    QCOMPARE(next.GetTitle(), u"Compras"_s);
    QCOMPARE(next.GetBackgroundColor(), quint32(0x00C0FFEE));
    QCOMPARE(next.m_crTitleBegin, quint32(0x00112233));
    QCOMPARE(next.m_fontTitle.GetCharFormat(), bold.GetCharFormat());
    // The text font was outside the mask, so the next frame's text font matches the first frame's
    // unchanged one.
    QCOMPARE(next.m_fontText.GetCharFormat(), frame.m_fontText.GetCharFormat());
    QVERIFY(next.m_bCloseAtSend);
}

void TestCNoteBaseDlg::keyboard_data()
{
    QTest::addColumn<QSize>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("consumed");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("closes");
    // consumed is what preTranslateKey returns. size is the frame size after the key, and closes
    // is the number of requestClose calls.
    const int cs = int(Qt::ControlModifier | Qt::ShiftModifier);
    const int c = int(Qt::ControlModifier);
    // Ctrl+Shift with an arrow steps the size by 10 in that direction and leaves the other
    // dimension alone.
    QTest::newRow("ctrl+shift+right")
        << QSize(100, 100) << int(Qt::Key_Right) << cs << true << QSize(110, 100) << 0;
    QTest::newRow("ctrl+shift+left")
        << QSize(100, 100) << int(Qt::Key_Left) << cs << true << QSize(90, 100) << 0;
    QTest::newRow("ctrl+shift+down")
        << QSize(100, 100) << int(Qt::Key_Down) << cs << true << QSize(100, 110) << 0;
    QTest::newRow("ctrl+shift+up")
        << QSize(100, 100) << int(Qt::Key_Up) << cs << true << QSize(100, 90) << 0;
    // 55 - 10 = 45 is below the minimum width of 50, so the key is still consumed but the size
    // stays.
    QTest::newRow("ctrl+shift+left on 55 wide is consumed, no change")
        << QSize(55, 100) << int(Qt::Key_Left) << cs << true << QSize(55, 100) << 0;
    QTest::newRow("ctrl+shift+up on 60 high to 50 is refused")
        << QSize(100, 60) << int(Qt::Key_Up) << cs << true << QSize(100, 60) << 0;
    // Without Shift the arrows are not consumed.
    QTest::newRow("ctrl+left is not ours")
        << QSize(100, 100) << int(Qt::Key_Left) << c << false << QSize(100, 100) << 0;
    // F4 closes only with Control alone. Adding Shift, or using no modifier, leaves it unconsumed.
    QTest::newRow("ctrl+f4 closes")
        << QSize(100, 100) << int(Qt::Key_F4) << c << true << QSize(100, 100) << 1;
    QTest::newRow("ctrl+shift+f4 does not close")
        << QSize(100, 100) << int(Qt::Key_F4) << cs << false << QSize(100, 100) << 0;
    QTest::newRow("f4 alone") << QSize(100, 100) << int(Qt::Key_F4) << 0 << false << QSize(100, 100)
                              << 0;
}

void TestCNoteBaseDlg::keyboard()
{
    QFETCH(QSize, start);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, consumed);
    QFETCH(QSize, size);
    QFETCH(int, closes);
    TempEnvironment env;
    Frame frame;
    QVERIFY(frame.CreateFrame(nullptr));
    // The resize comes before show so the frame starts at the row's size.
    frame.resize(start);
    frame.show();
    // Calling preTranslateKey directly exposes its return value, which a key click would not.
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(frame.preTranslateKey(&press), consumed);
    QCOMPARE(frame.size(), size);
    QCOMPARE(frame.closeRequests, closes);
    // A size change is reported as one user change; a refused or unrelated key reports none.
    QCOMPARE(frame.changes.size(), size != start ? 1 : 0);
}

void TestCNoteBaseDlg::ctrlTTogglesTopMostAndPin()
{
    TempEnvironment env;
    Frame frame;
    QVERIFY(frame.CreateFrame(nullptr));
    frame.show();
    // The first Ctrl+T sets topmost, the stay-on-top flag and the pin's on bitmap.
    QTest::keyClick(&frame, Qt::Key_T, Qt::ControlModifier);
    QVERIFY(frame.isTopMost());
    QVERIFY(frame.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(frame.pinButton()->bitmap(), int(CNoteBaseDlg::kPinOn));
    // Changing window flags hides a Qt widget, so this confirms the frame is shown again
    // afterwards.
    QVERIFY(frame.isVisible());
    QTest::keyClick(&frame, Qt::Key_T, Qt::ControlModifier);
    QVERIFY(!frame.isTopMost());
    QVERIFY(!(frame.windowFlags() & Qt::WindowStaysOnTopHint));
    QCOMPARE(frame.pinButton()->bitmap(), int(CNoteBaseDlg::kPinOff));
    // Each of the two toggles reports one change.
    QCOMPARE(frame.changes.size(), 2);
}

void TestCNoteBaseDlg::ctrlHHides()
{
    TempEnvironment env;
    Frame frame;
    QVERIFY(frame.CreateFrame(nullptr));
    frame.show();
    // Ctrl+H hides the window without requesting a close.
    QTest::keyClick(&frame, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(!frame.isVisible());
    QCOMPARE(frame.closeRequests, 0);
}

void TestCNoteBaseDlg::keysOfChildrenReachTheFrame()
{
    TempEnvironment env;
    Frame frame;
    QVERIFY(frame.CreateFrame(nullptr));
    frame.show();
    frame.resize(120, 100);
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    CEditTitulo* title = frame.titleEditor();
    // beginEdit opens the title editor at the given rectangle holding the given text.
    title->beginEdit(QRect(23, 1, 60, 20), u"abc"_s);
    // The key is aimed at the editor, yet the frame widens by 10 and the text is untouched. So the
    // frame handles Ctrl+Shift+arrows before the editor does.
    QTest::keyClick(title, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(frame.width(), 130);
    QCOMPARE(title->toPlainText(), u"abc"_s);
}

void TestCNoteBaseDlg::closeButtonRequestsClose()
{
    TempEnvironment env;
    Frame frame;
    QVERIFY(frame.CreateFrame(nullptr));
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    CNoteButton* close = frame.closeButton();
    QTest::mouseMove(close, QPoint(10, 10));
    QTest::mousePress(close, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(close, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(frame.closeRequests, 0); // posted, not sent
    // QTRY_COMPARE runs the event loop until the posted request arrives or a timeout passes.
    QTRY_COMPARE(frame.closeRequests, 1);

    CNoteButton* pin = frame.pinButton();
    QTest::mouseMove(pin, QPoint(5, 5));
    QTest::mousePress(pin, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(pin, Qt::LeftButton, {}, QPoint(5, 5));
    // The pin click also takes effect through the event loop. It toggles topmost and adds no close
    // request.
    QTRY_VERIFY(frame.isTopMost());
    QCOMPARE(frame.closeRequests, 1);
}

void TestCNoteBaseDlg::doubleClickEditsTitleOnlyBetweenButtons_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<bool>("edits");
    // Title bar 1..289 wide; editing from 23 to 267.
    QTest::newRow("over the pin area") << 22 << false;
    QTest::newRow("first editable column") << 23 << true;
    QTest::newRow("middle") << 150 << true;
    QTest::newRow("last editable column") << 266 << true;
    QTest::newRow("within 22 of the right end") << 267 << false;
}

void TestCNoteBaseDlg::doubleClickEditsTitleOnlyBetweenButtons()
{
    QFETCH(int, x);
    QFETCH(bool, edits);
    TempEnvironment env;
    Frame frame;
    QVERIFY(frame.CreateFrame(nullptr));
    frame.SetTitle(u"Velho"_s);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // The buttons cover the ends, so the frame is sent the double click directly.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(x, 10), frame.mapToGlobal(QPointF(x, 10)),
                    Qt::LeftButton, Qt::LeftButton, {});
    // sendEvent delivers synchronously, so the editor's state can be checked at once.
    QApplication::sendEvent(&frame, &dbl);
    CEditTitulo* editor = frame.titleEditor();
    QCOMPARE(editor->isVisible(), edits);
    if (!edits)
        return;
    // The editor spans 23 to 266, which is 244 wide: 288 less 22 at each end.
    QCOMPARE(editor->geometry(), QRect(23, 1, 288 - 44, 20));
    QCOMPARE(editor->toPlainText(), u"Velho"_s);
    // Opening selects the whole title, so the typed text replaces it.
    QCOMPARE(editor->textCursor().selectedText(), u"Velho"_s);
    QTest::keyClicks(editor, u"Novo"_s);
    // Return closes the editor and commits the text, which is reported as exactly one Title
    // change.
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(!editor->isVisible());
    QCOMPARE(frame.GetTitle(), u"Novo"_s);
    QCOMPARE(frame.changes, QList<CNoteBaseDlg::Change>{CNoteBaseDlg::Change::Title});
}

void TestCNoteBaseDlg::renderedPixels()
{
    TempEnvironment env;
    Frame frame;
    QVERIFY(frame.CreateFrame(nullptr));
    frame.resize(200, 120);
    frame.SetBackgroundColor(0x0080FFFF); // light yellow
    frame.m_crTitleBegin = 0x000000FF;    // red
    frame.m_crTitleEnd = 0x00FF0000;      // blue
    frame.SetTitle(QString());
    // Rendering at device pixel ratios 1 and 2 checks that painting scales. at() maps each logical
    // point to device pixels.
    for (const qreal dpr : {1.0, 2.0}) {
        QImage image(frame.size() * dpr, QImage::Format_ARGB32);
        image.setDevicePixelRatio(dpr);
        // The green fill exposes any pixel the frame leaves unpainted.
        image.fill(Qt::green);
        frame.render(&image);
        const auto at = [&](int x, int y) { return pixel(image, int(x * dpr), int(y * dpr)); };
        QCOMPARE(at(0, 0), QColor(Qt::black));            // outline
        QCOMPARE(at(199, 60), QColor(Qt::black));         // right outline
        QCOMPARE(at(100, 119), QColor(Qt::black));        // bottom outline
        QCOMPARE(at(100, 22), QColor(Qt::black));         // title separator
        QCOMPARE(at(100, 120 - 22), QColor(Qt::black));   // status separator
        QCOMPARE(at(5, 120 - 22), QColor(255, 255, 128)); // separator starts 9 in
        QCOMPARE(at(100, 60), QColor(255, 255, 128));     // background
        // Gradient: red at the left end, blue at the right, between them in the middle.
        const QColor left = at(23, 12), right = at(177, 12), mid = at(100, 12);
        // The thresholds allow for gradient interpolation and antialiasing; only the two ends must
        // be close to pure red and pure blue.
        QVERIFY2(left.red() > 200 && left.blue() < 60, qPrintable(left.name()));
        QVERIFY2(right.blue() > 200 && right.red() < 60, qPrintable(right.name()));
        QVERIFY(mid.red() > 80 && mid.blue() > 80);
        // The grip glyph draws something dark in the bottom-right corner.
        int dark = 0;
        // The 14 x 14 square just inside the bottom-right outline must hold more than three dark
        // pixels.
        for (int y = 105; y < 119; ++y)
            for (int x = 185; x < 199; ++x)
                dark += at(x, y).lightness() < 100;
        QVERIFY(dark > 3);
    }
}

void TestCNoteBaseDlg::titleLineIsOneLine()
{
    TempEnvironment env;
    Frame frame;
    QVERIFY(frame.CreateFrame(nullptr));
    // Each of \n, \r and \n becomes a space, so a\nb\r\nc reads "a b  c" with two spaces.
    frame.SetTitle(u"a\nb\r\nc"_s + QString(300, u'x'));
    frame.setTitleSuffix(u" - De: (PC5)"_s);
    const QString line = frame.titleLine();
    QVERIFY(line.startsWith(u"a b  c"_s));
    // The title part is cut to 253 characters and the 12-character suffix is appended whole, for
    // 265 in all.
    QCOMPARE(line.size(), 253 + 12);
    QVERIFY(line.endsWith(u" - De: (PC5)"_s));
}

void TestCNoteBaseDlg::dragOffscreenMovesAndSizes()
{
    // The offscreen platform has no window manager: the frame moves and sizes itself.
    TempEnvironment env;
    Frame frame;
    QVERIFY(frame.CreateFrame(nullptr));
    frame.setGeometry(100, 100, 200, 150);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // A press at y = 130 falls inside the bottom 22 rows, the status line, and starts a move. The
    // move to 130,150 is 30 right and 20 down, so the frame goes from 100,100 to 130,120.
    QTest::mousePress(&frame, Qt::LeftButton, {}, QPoint(100, 130)); // status line: move
    QMouseEvent move(QEvent::MouseMove, QPointF(130, 150), frame.mapToGlobal(QPointF(130, 150)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&frame, &move);
    QTest::mouseRelease(&frame, Qt::LeftButton, {}, QPoint(130, 150));
    QCOMPARE(frame.geometry(), QRect(130, 120, 200, 150));
    QVERIFY(frame.changes.contains(CNoteBaseDlg::Change::Geometry));

    // Cleared so the resize below must report its own Geometry change.
    frame.changes.clear();
    // 198,148 lies in the bottom-right band. Dragging to local 10,10 would make the frame far
    // smaller than 50 x 41, so the top-left stays put and the size stops at the minimum.
    QTest::mousePress(&frame, Qt::LeftButton, {}, QPoint(198, 148)); // bottom-right corner
    QMouseEvent size(QEvent::MouseMove, QPointF(10, 10), frame.mapToGlobal(QPointF(10, 10)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&frame, &size);
    QTest::mouseRelease(&frame, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(frame.geometry(), QRect(130, 120, 50, 41)); // never below the minimum
    QVERIFY(frame.changes.contains(CNoteBaseDlg::Change::Geometry));
}

void TestCNoteBaseDlg::dragStartsWhereThePressSaysTheNoteIs()
{
    // On X11 the place the toolkit keeps for a window just mapped can lag behind where the
    // window manager put it; the pointer's events carry the true place (global minus local).
    TempEnvironment env;
    Frame frame;
    QVERIFY(frame.CreateFrame(nullptr));
    // The frame's own position says 0,0, while every event below puts it at 220,140.
    frame.setGeometry(0, 0, 200, 150);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    const QPoint truePlace(220, 140);
    const QPointF at(100, 130);
    const auto send = [&](QEvent::Type type, const QPointF& local, Qt::MouseButton button,
                          Qt::MouseButtons buttons) {
        // The global point is truePlace plus local, so global minus local recovers truePlace for
        // each event.
        QMouseEvent e(type, local, QPointF(truePlace) + local, button, buttons, {});
        QApplication::sendEvent(&frame, &e);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, at + QPointF(30, 20), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at + QPointF(30, 20), Qt::LeftButton, Qt::NoButton);
    // The note goes the pointer's way from where it was seen, not from the stale corner.
    QCOMPARE(frame.geometry(), QRect(truePlace + QPoint(30, 20), QSize(200, 150)));
}

void TestCNoteBaseDlg::clicksReachTheFrame_data()
{
    QTest::addColumn<QPoint>("wobble"); // how far the pointer moves while pressed
    QTest::addColumn<bool>("moves");
    // startDragDistance varies by platform, so the rows are built around it: d - 1 stays a click
    // and d + 5 becomes a drag.
    const int d = QGuiApplication::styleHints()->startDragDistance();
    QTest::newRow("still") << QPoint(0, 0) << false;
    QTest::newRow("a pixel") << QPoint(1, 1) << false;
    QTest::newRow("just short of a drag") << QPoint(d - 1, 0) << false;
    QTest::newRow("a drag") << QPoint(d + 5, 3) << true;
}

void TestCNoteBaseDlg::clicksReachTheFrame()
{
    // A press is a move only once the pointer has gone the platform's drag distance; until
    // then the note stays put and a double click on the title opens the title editor.
    QFETCH(QPoint, wobble);
    QFETCH(bool, moves);
    TempEnvironment env;
    Frame frame;
    QVERIFY(frame.CreateFrame(nullptr));
    frame.setGeometry(100, 100, 200, 150);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    const QPoint title(100, 10);
    // Sends the same press, move and release synchronously. pressType lets the second run be a
    // double click.
    const auto pressMoveRelease = [&](QEvent::Type pressType) {
        QMouseEvent press(pressType, QPointF(title), frame.mapToGlobal(QPointF(title)),
                          Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(&frame, &press);
        const QPointF to = QPointF(title + wobble);
        QMouseEvent move(QEvent::MouseMove, to, frame.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         {});
        QApplication::sendEvent(&frame, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, frame.mapToGlobal(to), Qt::LeftButton,
                            Qt::NoButton, {});
        QApplication::sendEvent(&frame, &release);
    };
    pressMoveRelease(QEvent::MouseButtonPress);
    // A drag moves by exactly the wobble, with no jump by the threshold distance.
    QCOMPARE(frame.pos(), moves ? QPoint(100, 100) + wobble : QPoint(100, 100));
    QCOMPARE(frame.changes.contains(CNoteBaseDlg::Change::Geometry), moves);
    if (moves)
        return;
    // Only a press that did not drag gets here. The double click on the title row at y = 10 must
    // open the editor and must not move the frame.
    pressMoveRelease(QEvent::MouseButtonDblClick);
    QVERIFY(frame.titleEditorOpen());
    QCOMPARE(frame.pos(), QPoint(100, 100));

    // A press and release with nothing between leave nothing held: the next move of the
    // pointer with no button down moves nothing.
    QTest::keyClick(frame.titleEditor(), Qt::Key_Escape);
    // A zero delay makes the press and release on the status line follow each other at once. A
    // move would follow only if the press were still held.
    QTest::mousePress(&frame, Qt::LeftButton, {}, QPoint(100, 130), 0);
    QTest::mouseRelease(&frame, Qt::LeftButton, {}, QPoint(100, 130), 0);
    QMouseEvent hover(QEvent::MouseMove, QPointF(160, 140), frame.mapToGlobal(QPointF(160, 140)),
                      Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(&frame, &hover);
    QCOMPARE(frame.pos(), QPoint(100, 100));
    QVERIFY(frame.changes.isEmpty());
}

// QTEST_MAIN supplies main, which runs every private slot. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestCNoteBaseDlg)
#include "TestCNoteBaseDlg.moc"
