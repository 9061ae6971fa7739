// A real note on a real X server with a window manager, driven through XTest (xdotool): the
// window system moves and sizes it, which the offscreen platform cannot show. Skips cleanly
// where Xvfb, openbox or xdotool is missing.
#include "ui/note/CEditTitulo.h"
#include "ui/note/CNoteDlg.h"
#include "ui/note/CNoteEdit.h"

#include "TestSupport.h"
#include "X11Desktop.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QStyleHints>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace x11test;

namespace {
Desktop* g_desktop = nullptr;

QString num(int v)
{
    return QString::number(v);
}

// A shown note at a known place, as the program makes them.
std::unique_ptr<CNoteDlg> placedNote(const QPoint& at = QPoint(100, 100))
{
    std::unique_ptr<CNoteDlg> note(CNoteDlg::NewNoteWindow(nullptr, false));
    note->SetTitle(u"Lembrete"_s);
    note->setGeometry(QRect(at, QSize(240, 180)));
    note->show();
    if (!QTest::qWaitForWindowExposed(note.get()))
        return nullptr;
    note->move(at);
    if (!QTest::qWaitFor([&] { return note->pos() == at; }, 3000))
        return nullptr;
    QTest::qWait(200);
    return note;
}

// Gives the note's text the keyboard and types into it as a person would; true once the text
// holds what was typed.
bool typedIntoText(CNoteDlg* note, const QString& text)
{
    note->activateWindow();
    note->editor()->setFocus();
    return QTest::qWaitFor([note] { return note->editor()->hasFocus(); }, 3000) &&
           xdotool({u"type"_s, u"--delay"_s, u"20"_s, text}) &&
           QTest::qWaitFor([note, &text] { return note->editor()->toPlainText() == text; }, 3000);
}

// Saves a picture of the screen around rect for looking at, where QUILLPOST_SCREENSHOT_DIR
// says.
void keepScreenshot(const QRect& rect, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILLPOST_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(rect);
    QVERIFY(shot.save(dir + u"/"_s + name));
}

} // namespace

class TestNoteOnX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void moveByTitleBarAndSizeByGrip();
    void slowDragIsHandedToTheWindowManager();
    void doubleClickOnTitleOpensEditor_data();
    void doubleClickOnTitleOpensEditor();
    void zeroLengthClickLeavesNothingHeld();
    void formatKeysReachTheSavedText();
    void menuKeysOpenTheMenuAtTheCaret();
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

void TestNoteOnX11::slowDragIsHandedToTheWindowManager()
{
    // Past the drag distance, then a slow step: the window manager takes the move from there,
    // and the note ends where the pointer took it, at most that slow step behind.
    TempEnvironment env;
    auto note = placedNote();
    QVERIFY(note);
    const QPoint grab = note->mapToGlobal(QPoint(110, 10));
    QStringList moves{u"mousemove"_s, num(grab.x()), num(grab.y()), u"sleep"_s, u"0.1"_s,
                      u"mousedown"_s, u"1"_s,        u"sleep"_s,    u"0.1"_s};
    for (const QPoint& to : {QPoint(15, 0), QPoint(16, 0), QPoint(56, 30), QPoint(96, 60)})
        moves << u"mousemove"_s << num(grab.x() + to.x()) << num(grab.y() + to.y()) << u"sleep"_s
              << u"0.1"_s;
    moves << u"mouseup"_s << u"1"_s;
    QVERIFY(xdotool(moves));
    QTRY_VERIFY_WITH_TIMEOUT((note->pos() - QPoint(196, 160)).manhattanLength() <= 1, 3000);
    QTest::qWait(300);
    QVERIFY2((note->pos() - QPoint(196, 160)).manhattanLength() <= 1,
             qPrintable(u"%1,%2"_s.arg(note->x()).arg(note->y())));
    QVERIFY(note->isChanged());
}

void TestNoteOnX11::doubleClickOnTitleOpensEditor_data()
{
    // How long each press is held, as different hands and devices do.
    QTest::addColumn<int>("holdMs");
    QTest::newRow("0 ms") << 0;
    QTest::newRow("30 ms") << 30;
    QTest::newRow("150 ms") << 150;
    QTest::newRow("400 ms") << 400;
}

void TestNoteOnX11::doubleClickOnTitleOpensEditor()
{
    // The double click reaches the note however long the presses are held: nothing is handed
    // to the window manager until the pointer moves. The desktop's double-click time is made
    // long enough for the slowest pair.
    QFETCH(int, holdMs);
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(2 * 400 + 500);
    const auto restore = qScopeGuard(
        [interval] { QGuiApplication::styleHints()->setMouseDoubleClickInterval(interval); });
    TempEnvironment env;
    auto note = placedNote();
    QVERIFY(note);
    const QPoint title = note->mapToGlobal(QPoint(110, 10));
    const QString hold = QString::number(holdMs / 1000.0, 'f', 3);
    QStringList clicks{u"mousemove"_s, num(title.x()), num(title.y()), u"sleep"_s, u"0.1"_s};
    for (int i = 0; i < 2; ++i) {
        clicks << u"mousedown"_s << u"1"_s;
        if (holdMs > 0)
            clicks << u"sleep"_s << hold;
        clicks << u"mouseup"_s << u"1"_s;
        if (i == 0)
            clicks << u"sleep"_s << u"0.05"_s;
    }
    QVERIFY(xdotool(clicks));
    QTRY_VERIFY_WITH_TIMEOUT(note->titleEditorOpen(), 3000);
    QCOMPARE(note->pos(), QPoint(100, 100));

    // The title typed goes to the editor; Enter keeps it.
    QVERIFY(xdotool({u"key"_s, u"ctrl+a"_s}));
    QVERIFY(xdotool({u"type"_s, u"--delay"_s, u"30"_s, u"Renomeada"_s}));
    QTRY_COMPARE_WITH_TIMEOUT(note->titleEditor()->toPlainText(), u"Renomeada"_s, 3000);
    if (holdMs == 150)
        keepScreenshot(note->geometry().adjusted(-20, -20, 20, 20), u"note-renaming-x11.png"_s);
    QVERIFY(xdotool({u"key"_s, u"Return"_s}));
    QTRY_COMPARE_WITH_TIMEOUT(note->GetTitle(), u"Renomeada"_s, 3000);
    QVERIFY(!note->titleEditorOpen());
}

void TestNoteOnX11::zeroLengthClickLeavesNothingHeld()
{
    // Press and release in the same instant, as remote desktops and automation send them:
    // the note stays where it was, does not follow the pointer, and the keys reach it.
    TempEnvironment env;
    auto note = placedNote();
    QVERIFY(note);
    note->editor()->setFocus();
    const QPoint title = note->mapToGlobal(QPoint(110, 10));
    QVERIFY(xdotool({u"mousemove"_s, num(title.x()), num(title.y()), u"sleep"_s, u"0.1"_s,
                     u"mousedown"_s, u"1"_s, u"mouseup"_s, u"1"_s}));
    QTest::qWait(300);
    for (const QPoint& by : {QPoint(120, 90), QPoint(200, 150)}) {
        QVERIFY(xdotool({u"mousemove"_s, num(title.x() + by.x()), num(title.y() + by.y())}));
        QTest::qWait(200);
    }
    QCOMPARE(note->pos(), QPoint(100, 100));
    QTRY_VERIFY_WITH_TIMEOUT(note->isActiveWindow(), 3000);
    QVERIFY(xdotool({u"type"_s, u"--delay"_s, u"30"_s, u"chaves"_s}));
    QTRY_COMPARE_WITH_TIMEOUT(note->editor()->toPlainText(), u"chaves"_s, 3000);
    QCOMPARE(note->pos(), QPoint(100, 100));
}

void TestNoteOnX11::formatKeysReachTheSavedText()
{
    // Ctrl+B, Ctrl+I and Ctrl+U pressed on the keyboard change the selection, and the note's
    // saved text says so.
    TempEnvironment env;
    auto note = placedNote();
    QVERIFY(note);
    QVERIFY(typedIntoText(note.get(), u"um dois"_s));
    QVERIFY(xdotool({u"key"_s, u"shift+Home"_s}));
    QTRY_VERIFY(note->editor()->textCursor().hasSelection());
    for (const char* key : {"ctrl+b", "ctrl+i", "ctrl+u"})
        QVERIFY(xdotool({u"key"_s, QLatin1StringView(key)}));
    QTest::qWait(300);
    const QByteArray rtf = note->record().body;
    for (const char* word : {"\\b", "\\i", "\\ul"}) {
        const QByteArray w(word);
        bool found = false;
        for (qsizetype at = rtf.indexOf(w); at >= 0 && !found; at = rtf.indexOf(w, at + 1)) {
            const char next = at + w.size() < rtf.size() ? rtf.at(at + w.size()) : ' ';
            found = next == ' ' || next == '\\' || next == '1';
        }
        QVERIFY2(found, qPrintable(QString::fromLatin1(w + " in " + rtf)));
    }
    QCOMPARE(note->editor()->toPlainText(), u"um dois"_s);
}

void TestNoteOnX11::menuKeysOpenTheMenuAtTheCaret()
{
    TempEnvironment env;
    auto note = placedNote();
    QVERIFY(note);
    QVERIFY(typedIntoText(note.get(), u"linha"_s));
    for (const char* key : {"shift+F10", "Menu"}) {
        QVERIFY(xdotool({u"key"_s, QLatin1StringView(key)}));
        QTRY_VERIFY_WITH_TIMEOUT(
            note->editor()->contextMenu() && note->editor()->contextMenu()->isVisible(), 3000);
        // The menu deletes itself once closed.
        const QPointer<QMenu> menu = note->editor()->contextMenu();
        const QPoint caret =
            note->editor()->viewport()->mapToGlobal(note->editor()->cursorRect().bottomLeft());
        QVERIFY2((menu->pos() - caret).manhattanLength() <= 2, key);
        if (QByteArrayView(key) == "Menu") {
            // Shown is not yet painted: the picture waits for the menu's first paint.
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            QTest::qWait(200);
            keepScreenshot(QRect(note->pos() - QPoint(20, 20), QSize(420, 400)),
                           u"note-menu-x11.png"_s);
        }
        QVERIFY(xdotool({u"key"_s, u"Escape"_s}));
        QTRY_VERIFY_WITH_TIMEOUT(!menu || !menu->isVisible(), 3000);
    }
    QCOMPARE(note->editor()->toPlainText(), u"linha"_s);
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
    g_desktop = x11test::startFor(desktop, "TestNoteOnX11");
    QApplication app(argc, argv);
    TestNoteOnX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestNoteOnX11.moc"
