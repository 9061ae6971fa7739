// A real note on a real X server with a window manager, driven through XTest (xdotool): the
// window system moves and sizes it, which the offscreen platform cannot show. Skips cleanly
// where Xvfb, openbox or xdotool is missing.
#include "ui/note/CNoteDlg.h"
#include "ui/note/CNoteEdit.h"

#include "TestSupport.h"
#include "X11Desktop.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;
using namespace x11test;

namespace {
Desktop* g_desktop = nullptr;
} // namespace

class TestNoteOnX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void moveByTitleBarAndSizeByGrip();
    void screenshot();
};

void TestNoteOnX11::initTestCase()
{
    if (!g_desktop)
        QSKIP("no X server for this run");
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
}

void TestNoteOnX11::moveByTitleBarAndSizeByGrip()
{
    TempEnvironment env;
    std::unique_ptr<CNoteDlg> note(CNoteDlg::NewNoteWindow(nullptr, false));
    note->setGeometry(100, 100, 220, 180);
    note->show();
    QVERIFY(QTest::qWaitForWindowExposed(note.get()));
    // The window manager places a new window where it likes; the program then puts it back.
    note->move(100, 100);
    QTRY_COMPARE_WITH_TIMEOUT(note->pos(), QPoint(100, 100), 3000);
    QTest::qWait(200);
    QVERIFY(!note->isChanged()); // being placed is not a change
    const QRect before = note->geometry();

    // Drag the title bar between the pin and the close button.
    const QPoint grab = note->mapToGlobal(QPoint(100, 10));
    drag(grab, grab + QPoint(150, 80));
    QTRY_COMPARE_WITH_TIMEOUT(note->pos(), before.topLeft() + QPoint(150, 80), 3000);
    QCOMPARE(note->size(), before.size());
    QVERIFY(note->isChanged());
    QCOMPARE(note->record().windowRect.left, before.left() + 150);

    // Drag the size grip at the bottom-right corner.
    const QRect moved = note->geometry();
    const QPoint grip = note->mapToGlobal(QPoint(moved.width() - 2, moved.height() - 2));
    drag(grip, grip + QPoint(60, 40));
    QTRY_VERIFY_WITH_TIMEOUT(note->width() >= moved.width() + 50, 3000);
    QVERIFY(note->height() >= moved.height() + 30);
    QCOMPARE(note->pos(), moved.topLeft());
    QTRY_COMPARE(note->record().windowRect.right - note->record().windowRect.left, note->width());
}

void TestNoteOnX11::screenshot()
{
    // A note as users see it, for looking at: QUILLPOST_SCREENSHOT_DIR names where it goes.
    const QString dir = qEnvironmentVariable("QUILLPOST_SCREENSHOT_DIR");
    TempEnvironment env;
    std::unique_ptr<CNoteDlg> note(CNoteDlg::NewNoteWindow(nullptr, false));
    note->SetTitle(u"Compras de sábado"_s);
    note->SetBackgroundColor(0x0080FFFF);
    note->setGeometry(60, 60, 260, 200);
    note->editor()->setPlainText(u"Pão, leite, café\nLevar o guarda-chuva ☂"_s);
    note->show();
    QVERIFY(QTest::qWaitForWindowExposed(note.get()));
    QTest::qWait(300);
    const QImage shot = note->screen()->grabWindow(0).toImage().copy(40, 40, 300, 240);
    QVERIFY(!shot.isNull());
    // The outline is there, on a real server too.
    const QImage window = note->screen()->grabWindow(0).toImage();
    QCOMPARE(window.pixelColor(note->x(), note->y() + 50), QColor(Qt::black));
    if (!dir.isEmpty())
        QVERIFY(shot.save(dir + u"/note-x11.png"_s));
}

int main(int argc, char* argv[])
{
    Desktop desktop;
    if (desktop.start()) {
        g_desktop = &desktop;
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        std::fprintf(stderr, "TestNoteOnX11: %s; skipping\n", qPrintable(desktop.reason));
    }
    QApplication app(argc, argv);
    TestNoteOnX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestNoteOnX11.moc"
