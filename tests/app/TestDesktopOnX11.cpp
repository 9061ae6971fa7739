// The desktop program on a real X server with a window manager and a notification area: the
// hot keys pressed through XTest make, hide and show notes, and the tray icon is embedded.
// Skips cleanly where Xvfb, openbox, trayer or xdotool is missing.
#include "app/CQuillpostDlg.h"
#include "net/CEnviaNote.h"
#include "ui/MessageBox.h"
#include "ui/dialogs/CSendToDlg.h"
#include "ui/note/CNoteBaseDlg.h"
#include "ui/note/CNoteDlg.h"
#include "ui/note/CNoteEdit.h"

#include "DesktopFixture.h"
#include "DesktopStart.h"
#include "TestSupport.h"
#include "X11Desktop.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace x11test;

namespace {

x11test::Desktop* g_desktop = nullptr;

using Fixture = DesktopFixture;

void pressHotKey(const char* key)
{
    QVERIFY(xdotool({u"key"_s, u"alt+shift+"_s + QLatin1StringView(key)}));
}

} // namespace

class TestDesktopOnX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void trayIconIsEmbedded();
    void hotKeysMakeHideAndShowNotes();
    void hotKeysWorkWithNumLock();
    void contactFileFailureShowsOneBox();
    void sendWithNobodyChosenKeepsTheNote();
    void secondStartShowsANewNoteInTheFirst();
    void notesDoNotPileUp();
};

void TestDesktopOnX11::initTestCase()
{
    if (!g_desktop)
        QSKIP("no X server with a notification area for this run");
}

void TestDesktopOnX11::trayIconIsEmbedded()
{
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 5000);
    Fixture f;
    CQuillpostDlg dlg{NoteStore(f.folder)};
    dlg.setAlertSound([] {});
    QVERIFY(startDesktop(dlg).ok());
    QVERIFY(dlg.trayIcon()->isAvailable());
    // The tray gives the embedded icon a place on the screen.
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.trayIcon()->backend()->geometry().isEmpty(), 5000);
    const QRect icon = dlg.trayIcon()->backend()->geometry();
    QVERIFY2(
        QGuiApplication::primaryScreen()->geometry().intersects(icon),
        qPrintable(
            u"%1,%2 %3x%4"_s.arg(icon.x()).arg(icon.y()).arg(icon.width()).arg(icon.height())));
    NoteRecord note;
    note.setTitleText(u"chegou"_s);
    dlg.noteArrived(note);
    QVERIFY(dlg.trayIcon()->isFlashing());
    // The screen as a user sees it, for looking at: QUILLPOST_SCREENSHOT_DIR names where.
    const QString dir = qEnvironmentVariable("QUILLPOST_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        dlg.trayIcon()->SetFlashing(false);
        dlg.NewNote();
        QTest::qWait(500);
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(dir + u"/desktop-x11.png"_s));
    }
}

void TestDesktopOnX11::hotKeysMakeHideAndShowNotes()
{
    Fixture f;
    CQuillpostDlg dlg{NoteStore(f.folder)};
    QVERIFY(startDesktop(dlg).ok());
    QVERIFY(dlg.notes().isEmpty());

    pressHotKey("n");
    QTRY_COMPARE_WITH_TIMEOUT(dlg.notes().size(), 1, 3000);
    CNoteDlg* note = dlg.notes().first();
    QTRY_VERIFY(note->isVisible());

    pressHotKey("h");
    QTRY_VERIFY_WITH_TIMEOUT(!note->isVisible(), 3000);

    pressHotKey("s");
    QTRY_VERIFY_WITH_TIMEOUT(note->isVisible(), 3000);
    QCOMPARE(dlg.notes().size(), 1);

    // Released at the end: the key does nothing any more.
    dlg.SaveAllNotes();
    pressHotKey("n");
    QTest::qWait(300);
    QVERIFY(dlg.notes().isEmpty());
}

void TestDesktopOnX11::hotKeysWorkWithNumLock()
{
    Fixture f;
    CQuillpostDlg dlg{NoteStore(f.folder)};
    QVERIFY(startDesktop(dlg).ok());
    QVERIFY(xdotool({u"key"_s, u"Num_Lock"_s}));
    pressHotKey("n");
    QTRY_COMPARE_WITH_TIMEOUT(dlg.notes().size(), 1, 3000);
    QVERIFY(xdotool({u"key"_s, u"Num_Lock"_s}));
}

// A contact file that cannot be written: one box on the screen, however many sends fail to
// write it.
void TestDesktopOnX11::contactFileFailureShowsOneBox()
{
    Fixture f;
    MessageBox::setRecording(false); // real boxes, as a user sees them
    QVERIFY(QDir().mkpath(f.env.programFolder() + u"contatos.lst"_s)); // a folder in its place
    CQuillpostDlg dlg{NoteStore(f.folder)};
    dlg.setAlertSound([] {});
    QVERIFY(startDesktop(dlg).ok());
    for (int round = 0; round < 2; ++round) {
        CEnviaNote sender;
        QSignalSpy finished(&sender, &CEnviaNote::finished);
        sender.SendNote(NoteRecord(), {u"127.0.0.1"_s}, false);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
    }
    const auto boxes = [] {
        QList<QMessageBox*> shown;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                shown << box;
        }
        return shown;
    };
    QTRY_COMPARE_WITH_TIMEOUT(boxes().size(), 1, 5000);
    QTest::qWait(500);
    QCOMPARE(boxes().size(), 1);
    QMessageBox* box = boxes().first();
    QCOMPARE(box->windowTitle(), u"Erro"_s);
    QVERIFY2(box->text().startsWith(u"Erro criando arquivo de contatos "_s),
             qPrintable(box->text()));
    const QString dir = qEnvironmentVariable("QUILLPOST_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QTest::qWait(300);
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(dir +
                                                                     u"/contacts-error-x11.png"_s));
    }
    box->close();
    QTRY_VERIFY(boxes().isEmpty());
}

void TestDesktopOnX11::sendWithNobodyChosenKeepsTheNote()
{
    // A close-at-send note, Ctrl+Enter, and Send with nobody chosen: nothing is sent, so the
    // note and its file stay.
    Fixture f;
    CQuillpostDlg dlg{NoteStore(f.folder)};
    dlg.setSaveDelay(10);
    QVERIFY(startDesktop(dlg).ok());
    CNoteDlg* note = dlg.NewNote();
    note->m_bCloseAtSend = true;
    note->move(150, 150);
    QVERIFY(QTest::qWaitForWindowExposed(note));
    QTRY_VERIFY(!dlg.hasPendingSaves());
    const QString file = note->FilePath;
    QVERIFY(QFileInfo::exists(file));
    QPointer<CNoteDlg> watch(note);
    note->activateWindow();
    note->editor()->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(note->editor()->hasFocus(), 3000);
    QVERIFY(xdotool({u"key"_s, u"ctrl+Return"_s}));
    QTRY_VERIFY_WITH_TIMEOUT(note->sendToDialog() && note->sendToDialog()->isVisible(), 3000);
    QTest::qWait(500);
    QTRY_VERIFY_WITH_TIMEOUT(note->sendToDialog()->isActiveWindow(), 3000);
    QVERIFY(xdotool({u"key"_s, u"Return"_s}));
    QTRY_VERIFY_WITH_TIMEOUT(!note->sendToDialog(), 3000);
    QTest::qWait(500);
    QVERIFY(!watch.isNull());
    QVERIFY(dlg.notes().contains(note));
    QVERIFY(note->isVisible());
    QVERIFY(!note->sendRunning());
    QVERIFY(QFileInfo::exists(file));
    QVERIFY(MessageBox::recorded().isEmpty());
}

// The program itself, twice on this display: the second start hands over and ends, and the
// first shows a new note, titled as new notes are.
void TestDesktopOnX11::secondStartShowsANewNoteInTheFirst()
{
    Fixture f;
    const QString title = u"Entregue pela segunda"_s;
    {
        platform::Settings settings;
        settings.setString(u"PathNotes"_s, f.folder);
        settings.setString(u"Titulo"_s, title);
    }
    const QString runtime = f.env.path() + u"/run"_s;
    QVERIFY(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(u"QUILLPOST_SETTINGS"_s, f.env.settingsFile());
    e.insert(u"QUILLPOST_DATA_DIR"_s, f.env.programFolder());
    e.insert(u"XDG_RUNTIME_DIR"_s, runtime);
    const auto shownNotes = [&title] {
        QProcess search;
        search.start(u"xdotool"_s,
                     {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^"_s + title + u"$"_s});
        search.waitForFinished(5000);
        return QString::fromLatin1(search.readAllStandardOutput())
            .split(u'\n', Qt::SkipEmptyParts)
            .size();
    };
    QProcess first;
    first.setProcessEnvironment(e);
    first.start(QStringLiteral(QUILLPOST_BINARY), {});
    QVERIFY(first.waitForStarted(10000));
    const auto stopFirst = qScopeGuard([&first] {
        first.terminate();
        if (!first.waitForFinished(15000))
            first.kill();
    });
    // Up once its lock and socket are there.
    QTRY_COMPARE_WITH_TIMEOUT(
        QDir(runtime).entryList({u"quillpost-*.socket"_s}, QDir::System).size(), 1, 10000);
    QCOMPARE(shownNotes(), 0);

    QProcess second;
    second.setProcessEnvironment(e);
    second.start(QStringLiteral(QUILLPOST_BINARY), {});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(shownNotes(), 1, 10000);
    QCOMPARE(first.state(), QProcess::Running);
    const QString dir = qEnvironmentVariable("QUILLPOST_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QTest::qWait(500);
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(dir + u"/handed-over.png"_s));
    }
}

// Where the X server has a window: its top-left corner on the screen, as xdotool reads it.
QPoint placeOnScreen(const QWidget* window)
{
    QProcess xdotoolRun;
    xdotoolRun.start(u"xdotool"_s,
                     {u"getwindowgeometry"_s, u"--shell"_s, QString::number(window->winId())});
    if (!xdotoolRun.waitForFinished(5000))
        return {-1, -1};
    QPoint at(-1, -1);
    for (const QString& line :
         QString::fromLatin1(xdotoolRun.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith(u"X="_s))
            at.setX(line.mid(2).toInt());
        if (line.startsWith(u"Y="_s))
            at.setY(line.mid(2).toInt());
    }
    return at;
}

// New notes made with the hot key, and a note arriving where one is shown, step one title bar
// down and right of one another on the real screen, under the window manager.
void TestDesktopOnX11::notesDoNotPileUp()
{
    Fixture f;
    CQuillpostDlg dlg{NoteStore(f.folder)};
    dlg.setAlertSound([] {});
    QVERIFY(startDesktop(dlg).ok());
    for (int i = 1; i <= 3; ++i) {
        pressHotKey("n");
        QTRY_COMPARE_WITH_TIMEOUT(dlg.notes().size(), i, 3000);
        QTRY_VERIFY(dlg.notes().last()->isVisible());
    }
    const int step = CNoteBaseDlg::kTitleBarHeight;
    QPoint first;
    QTRY_VERIFY_WITH_TIMEOUT((first = placeOnScreen(dlg.notes().first())).x() >= 0, 3000);
    for (int i = 0; i < 3; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(placeOnScreen(dlg.notes()[i]), first + QPoint(i * step, i * step),
                                  3000);
    // Without a tray it shows at once; one title bar below the last one it would cover.
    NoteRecord note;
    note.setTitleText(u"chegou"_s);
    const QRect last = dlg.notes().last()->geometry();
    note.windowRect = {first.x(), first.y(), first.x() + 200, first.y() + 150};
    CNoteDlg* arrived = dlg.noteArrived(note);
    arrived->show();
    QTRY_COMPARE_WITH_TIMEOUT(placeOnScreen(arrived), last.topLeft() + QPoint(step, step), 3000);
    QCOMPARE(arrived->record().windowRect.left, first.x());
    const QString dir = qEnvironmentVariable("QUILLPOST_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QTest::qWait(500);
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(dir + u"/cascade-x11.png"_s));
    }
    dlg.SaveAllNotes();
}

int main(int argc, char* argv[])
{
    x11test::Desktop desktop;
    g_desktop = x11test::startFor(desktop, "TestDesktopOnX11", true);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(u":/quillpost.svg"_s));
    TestDesktopOnX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestDesktopOnX11.moc"
