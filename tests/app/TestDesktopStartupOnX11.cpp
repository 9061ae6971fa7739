// The start of the desktop program on a real X server with a window manager: the notes of the
// folder come on the screen while the rest are still read, and the hot keys pressed through
// XTest meanwhile make a note at once and hide the notes still to come. Skips cleanly where
// Xvfb, openbox or xdotool is missing. QUILLPOST_SCREENSHOT_DIR names where a picture of the
// half-read desktop goes.
#include "app/CQuillpostDlg.h"
#include "notes/NoteCodec.h"
#include "ui/note/CNoteDlg.h"

#include "DesktopFixture.h"
#include "TestSupport.h"
#include "X11Desktop.h"
#include "notes/ReadGate.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace x11test;

namespace {

Desktop* g_desktop = nullptr;

// Windows the window manager shows whose name matches the pattern.
int shownWindows(const QString& pattern)
{
    QProcess search;
    search.start(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, pattern});
    search.waitForFinished(5000);
    return int(QString::fromLatin1(search.readAllStandardOutput())
                   .split(u'\n', Qt::SkipEmptyParts)
                   .size());
}

void pressHotKey(const char* key)
{
    QVERIFY(xdotool({u"key"_s, u"alt+shift+"_s + QLatin1StringView(key)}));
}

// A desktop whose folder holds count notes, "nota 1" to "nota count", side by side.
struct Started : DesktopFixture
{
    explicit Started(int count)
    {
        for (int i = 1; i <= count; ++i) {
            NoteRecord note;
            note.setTitleText(u"nota %1"_s.arg(i));
            note.windowRect = {40 + i * 90, 60 + i * 40, 240 + i * 90, 220 + i * 40};
            writeFile(folder + NoteStore::fileName(i), NoteCodec::encode(note));
        }
        dlg = std::make_unique<CQuillpostDlg>(NoteStore(folder));
        dlg->setAlertSound([] {});
    }
    ~Started()
    {
        gate.reset();
        dlg.reset();
    }

    std::unique_ptr<CQuillpostDlg> dlg;
    std::unique_ptr<ReadGate> gate;
};

const QString kReadNotes = u"^nota [0-9]+$"_s;

} // namespace

class TestDesktopStartupOnX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void notesComeOnTheScreenWhileTheRestIsRead();
    void hideAllMeanwhileHidesTheNotesStillToCome();
};

void TestDesktopStartupOnX11::initTestCase()
{
    if (!g_desktop)
        QSKIP("no X server with a window manager for this run");
}

void TestDesktopStartupOnX11::notesComeOnTheScreenWhileTheRestIsRead()
{
    Started s(6);
    s.gate = std::make_unique<ReadGate>(*s.dlg->noteLoader(), NoteStore::fileName(5));
    QSignalSpy loaded(s.dlg.get(), &CQuillpostDlg::notesLoaded);
    QVERIFY(s.dlg->initialize().ok());
    QVERIFY(s.gate->waitHeld());
    // Four notes are on the screen while the fifth is read.
    QTRY_COMPARE_WITH_TIMEOUT(shownWindows(kReadNotes), 4, 5000);
    QVERIFY(s.dlg->isLoadingNotes());
    // A new note, by its hot key, at once.
    pressHotKey("n");
    QTRY_COMPARE_WITH_TIMEOUT(s.dlg->notes().size(), 5, 3000);
    CNoteDlg* fresh = s.dlg->notes().last();
    QVERIFY(QTest::qWaitForWindowExposed(fresh));
    const QString dir = qEnvironmentVariable("QUILLPOST_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QTest::qWait(300);
        QVERIFY(
            QGuiApplication::primaryScreen()->grabWindow(0).save(dir + u"/start-half-read.png"_s));
    }
    QCOMPARE(loaded.count(), 0);
    s.gate->release();
    QVERIFY(loaded.wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(shownWindows(kReadNotes), 6, 5000);
    QCOMPARE(s.dlg->notes().size(), 7);
    // Each note on the screen where its file put it (the window manager may add its frame
    // around it), as the X server has it.
    for (CNoteDlg* note : s.dlg->notes()) {
        if (note == fresh)
            continue;
        const int i = note->GetTitle().mid(5).toInt();
        const QPoint wanted(40 + i * 90, 60 + i * 40);
        // Awaited: the window manager may still be busy with the last windows mapped.
        QPoint seen;
        QTRY_VERIFY2_WITH_TIMEOUT(
            ((seen = windowGeometry(note->winId()).topLeft()) - wanted).manhattanLength() <= 20,
            qPrintable(u"%1 at %2,%3"_s.arg(note->GetTitle()).arg(seen.x()).arg(seen.y())), 3000);
    }
}

void TestDesktopStartupOnX11::hideAllMeanwhileHidesTheNotesStillToCome()
{
    Started s(5);
    s.gate = std::make_unique<ReadGate>(*s.dlg->noteLoader(), NoteStore::fileName(3));
    QVERIFY(s.dlg->initialize().ok());
    QVERIFY(s.gate->waitHeld());
    QTRY_COMPARE_WITH_TIMEOUT(shownWindows(kReadNotes), 2, 5000);
    pressHotKey("h");
    QTRY_COMPARE_WITH_TIMEOUT(shownWindows(kReadNotes), 0, 3000);
    s.gate->release();
    QTRY_VERIFY_WITH_TIMEOUT(!s.dlg->isLoadingNotes(), 10000);
    QCOMPARE(s.dlg->notes().size(), 5);
    for (CNoteDlg* note : s.dlg->notes())
        QVERIFY(!note->isVisible());
    // And they come back with the rest.
    pressHotKey("s");
    QTRY_COMPARE_WITH_TIMEOUT(shownWindows(kReadNotes), 5, 5000);
}

int main(int argc, char* argv[])
{
    x11test::Desktop desktop;
    g_desktop = x11test::startFor(desktop, "TestDesktopStartupOnX11");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TestDesktopStartupOnX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestDesktopStartupOnX11.moc"
