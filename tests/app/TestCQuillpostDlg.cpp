#include "app/AutostartAction.h"
#include "app/CQuillpostDlg.h"
#include "contacts/CListaContatos.h"
#include "net/CCrypt.h"
#include "net/CEnviaNote.h"
#include "net/CListenSocket.h"
#include "notes/AttachmentReader.h"
#include "notes/NoteCodec.h"
#include "ui/MessageBox.h"
#include "ui/note/CEditTitulo.h"
#include "ui/note/CNoteDlg.h"
#include "ui/note/CNoteEdit.h"

#include "FakeTray.h"
#include "platform/ReadOnlyFile.h"

#include "DesktopStart.h"
#include "HeldWork.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

QByteArray noteBytes(const QString& title)
{
    NoteRecord n;
    n.setTitleText(title);
    n.body = QByteArrayLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ") +
             title.toLatin1() + "\\par}";
    return NoteCodec::encode(n);
}

QString titleIn(const QString& path)
{
    Result<NoteRecord> r = NoteCodec::decode(readFile(path));
    return r ? r->titleText() : u"<unreadable>"_s;
}

// Retitles a note as the user does: the title field, then Enter.
void retitle(CNoteDlg* note, const QString& title)
{
    note->titleEditor()->beginEdit(QRect(23, 1, 100, 20), note->GetTitle());
    QTest::keyClick(note->titleEditor(), Qt::Key_Delete);
    QTest::keyClicks(note->titleEditor(), title);
    QTest::keyClick(note->titleEditor(), Qt::Key_Return);
}

// Holds up the storage thread's next job until released, so that a test can act while a write
// waits or runs.
class JobGate : public HeldWork
{
public:
    explicit JobGate(StorageWorker* storage)
        : HeldWork([storage](const Hook& hook) {
              std::function<void(quint64)> onJob;
              if (hook)
                  onJob = [hook](quint64 job) { hook(QString::number(job)); };
              storage->setJobHook(std::move(onJob));
          })
    {
    }
    // The held job has begun; the job may be queued by a timer.
    bool waitHeld() { return HeldWork::waitHeld(5000); }
};

QStringList noteFilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress(u"127.0.0.1"_s), 0) ? probe.serverPort() : 0;
}

// A notes folder of its own, a port of its own on loopback and recorded message boxes, for
// one test.
struct Fixture
{
    Fixture()
    {
        MessageBox::setRecording(true);
        folder = env.path() + u"/notes/"_s;
        QDir().mkpath(folder);
        port = freePort();
        platform::Settings settings;
        settings.setDword(u"Porta"_s, port);
        settings.setString(u"EnderecoEscuta"_s, u"127.0.0.1"_s);
        settings.setDword(u"TempoLimiteConexao"_s, 3000);
        settings.setDword(u"TempoLimiteLeitura"_s, 3000);
    }
    ~Fixture() { MessageBox::setRecording(false); }

    TempEnvironment env;
    QString folder;
    quint16 port = 0;
};

} // namespace

class TestCQuillpostDlg : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsWithNoNotes();
    void loadsEveryNoteInNameOrder();
    void unreadableFileIsReportedOnceAndKept();
    void editIsWrittenSoonAfter();
    void newNoteIsWrittenSoon();
    void closingDiscardsNoteAndFile();
    void fileThatCannotBeRemovedIsSaid();
    void exitWritesBackAndNumbersNewNotes();
    void untouchedNoteKeepsItsBytes();
    void showAndHideAll();
    void receivedNoteIsHiddenUnreadAndStoredAtOnce();
    void unreadNotesShowNewestFirst();
    void doubleClickOnFlashingIconMakesNoNote();
    void quietIcon_data();
    void quietIcon();
    void trayMenuItems();
    void aboutNoteFromTheMenu();
    void hotKeys_data();
    void hotKeys();
    void withoutTrayArrivalsShowAtOnce();
    void trayThatComesLaterTakesOver();
    void autostartFollowsTheMenu_data();
    void autostartFollowsTheMenu();
    void autostartFailureIsShown_data();
    void autostartFailureIsShown();
    void secondInstanceCannotListen();
    void contactFileFailureShownOnce();
    void failedStartWritesNothing_data();
    void failedStartWritesNothing();
    void leftoversOfAKillAreRemovedAtStart();
    void unstoredNoteIsNotReportedDelivered();
    void droppedNoteIsReported();
    void failedWriteIsReportedOnceAndRetried();
    void exitNamesNotesThatCouldNotBeWritten();
    void heldWriteLeavesTheWindowResponsive();
    void discardWhileWriteIsInFlight_data();
    void discardWhileWriteIsInFlight();
    void receivedNoteConfirmedOnlyOnceWritten();
    void exitWritesWhatTheStorageThreadHolds_data();
    void exitWritesWhatTheStorageThreadHolds();
    void largeAttachmentsMoveToTheNoteFile_data();
    void largeAttachmentsMoveToTheNoteFile();
    void noteClosedWhileItsFileIsReadGoesWithoutIt();
};

void TestCQuillpostDlg::startsWithNoNotes()
{
    Fixture f;
    CQuillpostDlg dlg{NoteStore(f.folder)};
    QVERIFY(startDesktop(dlg).ok());
    QVERIFY(dlg.notes().isEmpty());
    QVERIFY(MessageBox::recorded().isEmpty());
}

void TestCQuillpostDlg::loadsEveryNoteInNameOrder()
{
    Fixture f;
    QVERIFY(writeFile(f.folder + u"Note0002.note"_s, noteBytes(u"two"_s)));
    QVERIFY(writeFile(f.folder + u"Note0001.note"_s, noteBytes(u"one"_s)));
    QVERIFY(writeFile(f.folder + u"mine.note"_s, noteBytes(u"mine"_s)));
    CQuillpostDlg dlg{NoteStore(f.folder)};
    QVERIFY(startDesktop(dlg).ok());
    QCOMPARE(dlg.notes().size(), 3);
    QStringList titles;
    for (CNoteDlg* note : dlg.notes()) {
        titles << note->GetTitle();
        QVERIFY(note->isVisible());
        QVERIFY(!note->IsUnread);
    }
    QCOMPARE(titles, (QStringList{u"one"_s, u"two"_s, u"mine"_s}));
    QCOMPARE(QFileInfo(dlg.notes().at(2)->FilePath).fileName(), u"mine.note"_s);
}

void TestCQuillpostDlg::unreadableFileIsReportedOnceAndKept()
{
    Fixture f;
    QVERIFY(writeFile(f.folder + u"Note0001.note"_s, "broken"));
    QVERIFY(writeFile(f.folder + u"Note0002.note"_s, noteBytes(u"fine"_s)));
    {
        CQuillpostDlg dlg{NoteStore(f.folder)};
        dlg.setSaveDelay(10);
        QVERIFY(startDesktop(dlg).ok());
        QCOMPARE(dlg.notes().size(), 1);
        QCOMPARE(MessageBox::recorded().size(), 1);
        QVERIFY(MessageBox::recorded().first().startsWith(u"Erro: "_s));
        QVERIFY(MessageBox::recorded().first().contains(u"Note0001.note"_s));
        CNoteDlg* fresh = dlg.NewNote();
        QTRY_VERIFY(!fresh->FilePath.isEmpty());
        // The broken file's number is not taken by the new note.
        QCOMPARE(QFileInfo(fresh->FilePath).fileName(), u"Note0003.note"_s);
    }
    QCOMPARE(readFile(f.folder + u"Note0001.note"_s), QByteArrayLiteral("broken"));
}

void TestCQuillpostDlg::editIsWrittenSoonAfter()
{
    Fixture f;
    QVERIFY(writeFile(f.folder + u"Note0001.note"_s, noteBytes(u"before"_s)));
    auto* dlg = new CQuillpostDlg{NoteStore(f.folder)};
    dlg->setSaveDelay(20);
    QVERIFY(startDesktop(*dlg).ok());
    QTRY_VERIFY(!dlg->hasPendingSaves());
    retitle(dlg->notes().first(), u"after"_s);
    QVERIFY(dlg->hasPendingSaves());
    // Once the edit has settled the file holds it, as a kill at that moment would find it.
    QTRY_COMPARE(titleIn(f.folder + u"Note0001.note"_s), u"after"_s);
    QTRY_VERIFY(!dlg->hasPendingSaves());
    delete dlg;
}

void TestCQuillpostDlg::newNoteIsWrittenSoon()
{
    Fixture f;
    CQuillpostDlg dlg{NoteStore(f.folder)};
    dlg.setSaveDelay(20);
    QVERIFY(startDesktop(dlg).ok());
    CNoteDlg* note = dlg.NewNote();
    QVERIFY(note->isVisible());
    QTRY_COMPARE(note->FilePath, f.folder + u"Note0001.note"_s);
    QVERIFY(QFileInfo::exists(note->FilePath));
}

// A discarded note whose file cannot go to the trash is said, as a failed write is; the user
// would otherwise find it back at the next start.
void TestCQuillpostDlg::fileThatCannotBeRemovedIsSaid()
{
    Fixture f;
    QVERIFY(writeFile(f.folder + u"Note0001.note"_s, noteBytes(u"a"_s)));
    CQuillpostDlg dlg{NoteStore(f.folder)};
    QVERIFY(startDesktop(dlg).ok());
    QCOMPARE(dlg.notes().size(), 1);
    // A folder with something in it takes the file's place: not even root removes it.
    const QString path = f.folder + u"Note0001.note"_s;
    QVERIFY(QFile::remove(path) && QDir().mkpath(path) && writeFile(path + u"/x"_s, "x"));
    dlg.notes().first()->CloseNote();
    QVERIFY(dlg.notes().isEmpty());
    QTRY_COMPARE(MessageBox::recorded().size(), 1);
    QCOMPARE(MessageBox::recorded().first(),
             u"Erro: A nota "_s + QDir::toNativeSeparators(path) +
                 u" não pôde ir para a lixeira e ficou onde estava: não é um arquivo"_s);
    // What stands there is left as it was, and nothing reached the trash.
    QCOMPARE(readFile(path + u"/x"_s), QByteArray("x"));
    QCOMPARE(noteFilesIn(f.env.programFolder() + u"Lixeira/"_s), QStringList());
}

void TestCQuillpostDlg::closingDiscardsNoteAndFile()
{
    Fixture f;
    QVERIFY(writeFile(f.folder + u"Note0001.note"_s, noteBytes(u"a"_s)));
    QVERIFY(writeFile(f.folder + u"Note0002.note"_s, noteBytes(u"b"_s)));
    CQuillpostDlg dlg{NoteStore(f.folder)};
    QVERIFY(startDesktop(dlg).ok());
    // A close that is not the user's (a window manager, the program quitting) keeps the note.
    QVERIFY(dlg.notes().first()->close());
    QCOMPARE(dlg.notes().size(), 2);
    QVERIFY(QFileInfo::exists(f.folder + u"Note0001.note"_s));
    dlg.notes().first()->CloseNote();
    QCOMPARE(dlg.notes().size(), 1);
    // Moved to the trash by the storage thread, in turn with the writes.
    QTRY_VERIFY(!QFileInfo::exists(f.folder + u"Note0001.note"_s));
    const QString trash = f.env.programFolder() + u"Lixeira/"_s;
    QTRY_COMPARE(noteFilesIn(trash), QStringList{u"Note0001.note"_s});
    QCOMPARE(titleIn(trash + u"Note0001.note"_s), u"a"_s);
    dlg.SaveAllNotes();
    // Nothing is written for the closed note at the end of the run.
    QCOMPARE(QDir(f.folder).entryList(QDir::Files), QStringList{u"Note0002.note"_s});
}

void TestCQuillpostDlg::exitWritesBackAndNumbersNewNotes()
{
    Fixture f;
    QVERIFY(writeFile(f.folder + u"Note0001.note"_s, noteBytes(u"one"_s)));
    QVERIFY(writeFile(f.folder + u"Note0003.note"_s, noteBytes(u"three"_s)));
    CQuillpostDlg dlg{NoteStore(f.folder)};
    dlg.setSaveDelay(60000); // only the end of the run writes here
    QVERIFY(startDesktop(dlg).ok());
    retitle(dlg.notes().first(), u"one, edited"_s);
    retitle(dlg.NewNote(), u"new A"_s);
    retitle(dlg.NewNote(), u"new B"_s);
    dlg.SaveAllNotes();
    QVERIFY(dlg.notes().isEmpty());
    QCOMPARE(titleIn(f.folder + u"Note0001.note"_s), u"one, edited"_s);
    QCOMPARE(titleIn(f.folder + u"Note0002.note"_s), u"new A"_s);
    QCOMPARE(titleIn(f.folder + u"Note0003.note"_s), u"three"_s);
    QCOMPARE(titleIn(f.folder + u"Note0004.note"_s), u"new B"_s);
}

void TestCQuillpostDlg::untouchedNoteKeepsItsBytes()
{
    Fixture f;
    const QByteArray sample = readFile(QStringLiteral(QUILLPOST_TEST_DATA "/notes/sample.note"));
    QVERIFY(writeFile(f.folder + u"sample.note"_s, sample));
    {
        CQuillpostDlg dlg{NoteStore(f.folder)};
        dlg.setSaveDelay(10);
        QVERIFY(startDesktop(dlg).ok());
        QVERIFY(QTest::qWaitForWindowExposed(dlg.notes().first()));
        QTest::qWait(50); // placement on the screen is not a change
        QVERIFY(!dlg.hasPendingSaves());
        // Quitting closes every window first; that discards nothing.
        QApplication::closeAllWindows();
        QCOMPARE(dlg.notes().size(), 1);
    }
    QCOMPARE(readFile(f.folder + u"sample.note"_s), sample);
}

void TestCQuillpostDlg::showAndHideAll()
{
    Fixture f;
    QVERIFY(writeFile(f.folder + u"Note0001.note"_s, noteBytes(u"a"_s)));
    CQuillpostDlg dlg{NoteStore(f.folder)};
    QVERIFY(startDesktop(dlg).ok());
    CNoteDlg* hidden = CNoteDlg::NewNoteWindow(&dlg, false);
    hidden->IsUnread = true;
    dlg.HideAllNotes();
    for (CNoteDlg* note : dlg.notes())
        QVERIFY(!note->isVisible());
    dlg.ShowAllNotes();
    for (CNoteDlg* note : dlg.notes())
        QVERIFY(note->isVisible());
    QVERIFY(hidden->IsUnread); // showing all leaves unread notes unread
}

void TestCQuillpostDlg::receivedNoteIsHiddenUnreadAndStoredAtOnce()
{
    Fixture f;
    CQuillpostDlg dlg{NoteStore(f.folder), std::make_unique<FakeTray>()};
    int chimes = 0;
    dlg.setAlertSound([&chimes] { ++chimes; });
    QVERIFY(startDesktop(dlg).ok());
    QCOMPARE(dlg.listenSocket()->port(), f.port);

    NoteRecord note =
        NoteCodec::decode(readFile(QStringLiteral(QUILLPOST_TEST_DATA "/notes/sample.note")))
            .value();
    note.senderAddress = {};
    CEnviaNote sender;
    QSignalSpy finished(&sender, &CEnviaNote::finished);
    sender.SendNote(note, {u"127.0.0.1"_s}, false);
    QTRY_COMPARE_WITH_TIMEOUT(dlg.notes().size(), 1, 15000);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), 0);

    CNoteDlg* arrived = dlg.notes().first();
    QVERIFY(arrived->IsUnread);
    QVERIFY(!arrived->isVisible());
    QVERIFY(dlg.isAlerting());
    QVERIFY(dlg.trayIcon()->isFlashing());
    QCOMPARE(chimes, 1);
    QCOMPARE(arrived->GetTitle(), u"Olá mundo"_s);
    QCOMPARE(arrived->GetSenderAddress(), (Ipv4Bytes{127, 0, 0, 1}));
    // On disk before anything else happens, with the sender's address.
    QCOMPARE(arrived->FilePath, f.folder + u"Note0001.note"_s);
    Result<NoteRecord> stored = NoteCodec::decode(readFile(arrived->FilePath));
    QVERIFY(stored.ok());
    QCOMPARE(stored->senderAddress, (Ipv4Bytes{127, 0, 0, 1}));
    QCOMPARE(stored->attachments.size(), 2);
    QCOMPARE(stored->body, note.body);
}

void TestCQuillpostDlg::unreadNotesShowNewestFirst()
{
    Fixture f;
    auto owned = std::make_unique<FakeTray>();
    FakeTray* tray = owned.get();
    CQuillpostDlg dlg{NoteStore(f.folder), std::move(owned)};
    int chimes = 0;
    dlg.setAlertSound([&chimes] { ++chimes; });
    QVERIFY(startDesktop(dlg).ok());
    NoteRecord older, newer;
    older.setTitleText(u"older"_s);
    newer.setTitleText(u"newer"_s);
    CNoteDlg* first = dlg.noteArrived(older);
    CNoteDlg* second = dlg.noteArrived(newer);
    QVERIFY(dlg.trayIcon()->isFlashing());
    QCOMPARE(chimes, 2);

    tray->click(QSystemTrayIcon::Trigger);
    QVERIFY(second->isVisible() && !second->IsUnread);
    QVERIFY(!first->isVisible() && first->IsUnread);
    QVERIFY(dlg.trayIcon()->isFlashing());
    QCOMPARE(chimes, 3); // the chime again while notes still wait

    tray->click(QSystemTrayIcon::Trigger);
    QVERIFY(first->isVisible() && !first->IsUnread);
    QVERIFY(!dlg.trayIcon()->isFlashing());
    QVERIFY(!dlg.isAlerting());
    QCOMPARE(chimes, 3);
    QVERIFY(tray->poppedUp.isEmpty());
    QCOMPARE(dlg.notes().size(), 2);
}

void TestCQuillpostDlg::doubleClickOnFlashingIconMakesNoNote()
{
    Fixture f;
    auto owned = std::make_unique<FakeTray>();
    FakeTray* tray = owned.get();
    CQuillpostDlg dlg{NoteStore(f.folder), std::move(owned)};
    dlg.setAlertSound([] {});
    QVERIFY(startDesktop(dlg).ok());
    NoteRecord only;
    only.setTitleText(u"only"_s);
    CNoteDlg* arrived = dlg.noteArrived(only);
    tray->doubleClick();
    QVERIFY(arrived->isVisible());
    QCOMPARE(dlg.notes().size(), 1); // shown, and no new note beside it
    QVERIFY(!dlg.trayIcon()->isFlashing());
    tray->click(QSystemTrayIcon::Context);
    QCOMPARE(tray->poppedUp.size(), 1); // quiet again: the menu
}

void TestCQuillpostDlg::quietIcon_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("newNotes");
    QTest::addColumn<int>("menus");
    QTest::newRow("click") << int(QSystemTrayIcon::Trigger) << 0 << 0;
    QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << 1 << 0;
    QTest::newRow("right click") << int(QSystemTrayIcon::Context) << 0 << 1;
    QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << 0 << 0;
}

void TestCQuillpostDlg::quietIcon()
{
    QFETCH(int, reason);
    QFETCH(int, newNotes);
    QFETCH(int, menus);
    Fixture f;
    auto owned = std::make_unique<FakeTray>();
    FakeTray* tray = owned.get();
    CQuillpostDlg dlg{NoteStore(f.folder), std::move(owned)};
    QVERIFY(startDesktop(dlg).ok());
    QVERIFY(tray->visible);
    tray->click(QSystemTrayIcon::ActivationReason(reason));
    QCOMPARE(dlg.notes().size(), newNotes);
    QCOMPARE(tray->poppedUp.size(), menus);
    if (newNotes)
        QVERIFY(dlg.notes().first()->isVisible());
}

void TestCQuillpostDlg::trayMenuItems()
{
    Fixture f;
    CQuillpostDlg dlg{NoteStore(f.folder), std::make_unique<FakeTray>()};
    QStringList texts;
    QList<QAction*> entries;
    for (QAction* action : dlg.trayMenu()->actions()) {
        texts << (action->isSeparator() ? u"-"_s : action->text());
        if (action->isSeparator())
            continue;
        entries << action;
        QCOMPARE(action->icon().isNull(), action->text() == u"About..."_s ||
                                              action->text() == u"Fila de saída..."_s ||
                                              action->text() == u"Notas descartadas..."_s ||
                                              action->text() == u"Iniciar com a sessão"_s);
    }
    QCOMPARE(texts, (QStringList{u"New Note\tAlt+Shift+N"_s, u"-"_s, u"Show All\tAlt+Shift+S"_s,
                                 u"Hide All\tAlt+Shift+H"_s, u"Fila de saída..."_s,
                                 u"Notas descartadas..."_s, u"Iniciar com a sessão"_s, u"-"_s,
                                 u"Exit"_s, u"-"_s, u"About..."_s}));
    // The entries are the window's own commands, the ones its hot keys trigger.
    const CQuillpostDlg::Actions& a = dlg.actions();
    QCOMPARE(entries, (QList<QAction*>{a.newNote, a.showAll, a.hideAll, a.outbox, a.trash,
                                       a.autostart, a.exit, a.about}));
    QVERIFY(a.autostart->isCheckable());
    for (const QChar letter : {u'N', u'S', u'H'}) {
        QAction* hotKey = dlg.hotKeyAction(letter);
        QVERIFY(hotKey);
        QVERIFY(entries.contains(hotKey));
        QVERIFY2(hotKey->text().endsWith(u"\tAlt+Shift+"_s + letter), qPrintable(hotKey->text()));
    }
    QVERIFY(!dlg.hotKeyAction(u'X'));
}

void TestCQuillpostDlg::aboutNoteFromTheMenu()
{
    Fixture f;
    CQuillpostDlg dlg{NoteStore(f.folder), std::make_unique<FakeTray>()};
    dlg.setSaveDelay(20);
    QVERIFY(startDesktop(dlg).ok());
    for (QAction* action : dlg.trayMenu()->actions()) {
        if (action->text() == u"About..."_s)
            action->trigger();
    }
    QCOMPARE(dlg.notes().size(), 1);
    CNoteDlg* about = dlg.notes().first();
    QVERIFY(about->isVisible());
    QCOMPARE(about->GetTitle(), u"About Quillpost"_s);
    // An ordinary note: written like any new one.
    QTRY_COMPARE(titleIn(f.folder + u"Note0001.note"_s), u"About Quillpost"_s);
}

void TestCQuillpostDlg::hotKeys_data()
{
    QTest::addColumn<QChar>("letter");
    QTest::addColumn<bool>("fromMenu"); // else the hot key
    QTest::addColumn<int>("notes");
    QTest::addColumn<bool>("visible");
    for (const bool fromMenu : {false, true}) {
        const char* way = fromMenu ? "menu" : "hot key";
        QTest::addRow("%s, Alt+Shift+N: new note in front", way)
            << QChar(u'N') << fromMenu << 2 << true;
        QTest::addRow("%s, Alt+Shift+S: show all", way) << QChar(u'S') << fromMenu << 1 << true;
        QTest::addRow("%s, Alt+Shift+H: hide all", way) << QChar(u'H') << fromMenu << 1 << false;
    }
}

void TestCQuillpostDlg::hotKeys()
{
    QFETCH(QChar, letter);
    QFETCH(bool, fromMenu);
    QFETCH(int, notes);
    QFETCH(bool, visible);
    Fixture f;
    QVERIFY(writeFile(f.folder + u"Note0001.note"_s, noteBytes(u"a"_s)));
    CQuillpostDlg dlg{NoteStore(f.folder), std::make_unique<FakeTray>()};
    QVERIFY(startDesktop(dlg).ok());
    if (letter == u'S')
        dlg.HideAllNotes();
    if (fromMenu) {
        // The entry that names the hot key.
        QMenu* menu = dlg.trayMenu();
        const QList<QAction*> actions = menu->actions();
        const auto entry = std::find_if(actions.begin(), actions.end(), [&](QAction* a) {
            return a->text().endsWith(u"Alt+Shift+"_s + letter);
        });
        QVERIFY(entry != actions.end());
        (*entry)->trigger();
    } else {
        QAction* action = dlg.hotKeyAction(letter);
        QVERIFY(action);
        action->trigger();
    }
    QCOMPARE(dlg.notes().size(), notes);
    for (CNoteDlg* note : dlg.notes())
        QCOMPARE(note->isVisible(), visible);
}

void TestCQuillpostDlg::withoutTrayArrivalsShowAtOnce()
{
    Fixture f;
    CQuillpostDlg dlg{NoteStore(f.folder), std::make_unique<FakeTray>(false)};
    int chimes = 0;
    dlg.setAlertSound([&chimes] { ++chimes; });
    QVERIFY(startDesktop(dlg).ok());
    NoteRecord note;
    note.setTitleText(u"chegou"_s);
    CNoteDlg* arrived = dlg.noteArrived(note);
    // Nothing could show it later, so it shows now.
    QVERIFY(arrived->isVisible());
    QVERIFY(!arrived->IsUnread);
    QVERIFY(!dlg.trayIcon()->isFlashing());
    QCOMPARE(chimes, 1);
    QTRY_VERIFY(!arrived->FilePath.isEmpty());
    QVERIFY(QFileInfo::exists(arrived->FilePath));
}

// Started before the panel: arrivals show at once until a notification area comes; then the
// icon goes into it and arrivals wait there, flashing, as they do on any desktop with one.
void TestCQuillpostDlg::trayThatComesLaterTakesOver()
{
    Fixture f;
    auto owned = std::make_unique<FakeTray>(false);
    FakeTray* tray = owned.get();
    CQuillpostDlg dlg{NoteStore(f.folder), std::move(owned)};
    dlg.setAlertSound([] {});
    dlg.trayIcon()->setWatchInterval(20);
    QVERIFY(startDesktop(dlg).ok());
    QVERIFY(!tray->visible);
    NoteRecord note;
    note.setTitleText(u"antes"_s);
    CNoteDlg* before = dlg.noteArrived(note);
    QVERIFY(before->isVisible());
    QVERIFY(!dlg.trayIcon()->isFlashing());

    QSignalSpy came(dlg.trayIcon(), &CNotifyIcon::becameAvailable);
    tray->setAvailable(true);
    QTRY_VERIFY(tray->visible);
    QCOMPARE(came.count(), 1);
    QVERIFY(tray->iconChanges > 0); // the program's icon was given to it
    QCOMPARE(tray->toolTip, QApplication::applicationName());

    note.setTitleText(u"depois"_s);
    CNoteDlg* after = dlg.noteArrived(note);
    QVERIFY(!after->isVisible());
    QVERIFY(after->IsUnread);
    QVERIFY(dlg.trayIcon()->isFlashing());
    // A click on the flashing icon shows it, as with a tray from the start.
    tray->click(QSystemTrayIcon::Trigger);
    QVERIFY(after->isVisible());
    QVERIFY(!dlg.trayIcon()->isFlashing());
    // Found once: the watch has ended.
    QTest::qWait(100);
    QCOMPARE(came.count(), 1);
}

namespace {

// The autostart folder of one test: XDG_CONFIG_HOME points into its own temporary folder.
struct AutostartHome
{
    AutostartHome() : previous(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + u"/config"_s));
    }
    ~AutostartHome() { qputenv("XDG_CONFIG_HOME", previous); }
    QString entry() const { return dir.path() + u"/config/autostart/quillpost.desktop"_s; }

    QTemporaryDir dir;
    QByteArray previous;
};

} // namespace

void TestCQuillpostDlg::autostartFollowsTheMenu_data()
{
    QTest::addColumn<bool>("presentAtStart");
    QTest::newRow("not there at start") << false;
    QTest::newRow("there at start") << true;
}

void TestCQuillpostDlg::autostartFollowsTheMenu()
{
#ifdef Q_OS_WIN
    QSKIP("there the entry is the user's own Run key in the registry");
#endif
    QFETCH(bool, presentAtStart);
    Fixture f;
    AutostartHome home;
    if (presentAtStart) {
        QVERIFY(QDir().mkpath(QFileInfo(home.entry()).absolutePath()));
        QVERIFY(writeFile(home.entry(), "[Desktop Entry]\nType=Application\nName=Quillpost\n"
                                        "Exec=quillpost\n"));
    }
    CQuillpostDlg dlg{NoteStore(f.folder), std::make_unique<FakeTray>()};
    QAction* action = dlg.actions().autostart;
    // The check comes from the disk, read off this thread.
    QTRY_VERIFY(dlg.autostart()->isIdle());
    QCOMPARE(action->isChecked(), presentAtStart);

    // Each click of the user's turns it the other way, on the disk too.
    for (int click = 0; click < 2; ++click) {
        const bool on = !action->isChecked();
        QSignalSpy settled(dlg.autostart(), &AutostartAction::settled);
        action->trigger();
        QCOMPARE(action->isChecked(), on);
        QTRY_COMPARE(settled.count(), 1);
        QCOMPARE(action->isChecked(), on);
        QCOMPARE(QFileInfo::exists(home.entry()), on);
        if (on) {
            const QByteArray entry = readFile(home.entry());
            QVERIFY2(
                entry.contains("\nExec=" + QCoreApplication::applicationFilePath().toUtf8() + '\n'),
                entry.constData());
            QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        }
    }
    // Two clicks before the first is done: the last one wins.
    const bool before = action->isChecked();
    QSignalSpy settled(dlg.autostart(), &AutostartAction::settled);
    action->trigger();
    action->trigger();
    QTRY_COMPARE(settled.count(), 1);
    QCOMPARE(action->isChecked(), before);
    QCOMPARE(QFileInfo::exists(home.entry()), before);
    QVERIFY(MessageBox::recorded().isEmpty());
}

void TestCQuillpostDlg::autostartFailureIsShown_data()
{
    QTest::addColumn<bool>("turnOn");
    QTest::addColumn<QString>("message"); // how the box's text starts
    QTest::newRow("folder cannot be made") << true << u"Erro: Não foi possível criar a pasta "_s;
    QTest::newRow("entry cannot be removed") << false << u"Erro: Não foi possível apagar "_s;
}

void TestCQuillpostDlg::autostartFailureIsShown()
{
#ifdef Q_OS_WIN
    QSKIP("there the entry is the user's own Run key in the registry");
#endif
    QFETCH(bool, turnOn);
    QFETCH(QString, message);
    Fixture f;
    AutostartHome home;
    const QString folder = QFileInfo(home.entry()).absolutePath();
    if (turnOn) {
        // A file where the folder should be: the entry cannot go there, not even as root.
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        QVERIFY(writeFile(folder, "not a folder"));
    } else {
        // A folder of the entry's name, with something in it: it cannot be removed as a file.
        QVERIFY(QDir().mkpath(home.entry()));
        QVERIFY(writeFile(home.entry() + u"/kept"_s, "x"));
    }
    CQuillpostDlg dlg{NoteStore(f.folder), std::make_unique<FakeTray>()};
    QAction* action = dlg.actions().autostart;
    QTRY_VERIFY(dlg.autostart()->isIdle());
    QCOMPARE(action->isChecked(), !turnOn);
    QSignalSpy failed(dlg.autostart(), &AutostartAction::failed);
    action->trigger();
    QTRY_COMPARE(failed.count(), 1);
    QTRY_VERIFY(dlg.autostart()->isIdle());
    // The user is told, and the check shows what is really there.
    QCOMPARE(MessageBox::recorded().size(), 1);
    QVERIFY2(MessageBox::recorded().first().startsWith(message),
             qPrintable(MessageBox::recorded().first()));
    QVERIFY2(MessageBox::recorded().first().contains(turnOn ? folder : home.entry()),
             qPrintable(MessageBox::recorded().first()));
    QCOMPARE(action->isChecked(), !turnOn);
}

void TestCQuillpostDlg::secondInstanceCannotListen()
{
    Fixture f;
    CQuillpostDlg first{NoteStore(f.folder)};
    QVERIFY(startDesktop(first).ok());
    CQuillpostDlg second{NoteStore(f.folder)};
    const Status started = startDesktop(second);
    QVERIFY(!started.ok());
    QCOMPARE(started.error(), QStringLiteral("Erro criando socket para a porta %1\nA porta já está "
                                             "em uso por outro programa.")
                                  .arg(f.port));
}

// The contact file is written by sends and by the receiver on threads of their own; when it
// cannot be written the desktop says so, once, not only on standard error.
void TestCQuillpostDlg::contactFileFailureShownOnce()
{
    Fixture f;
    // A folder where the contact file should be: neither its path nor the default can be
    // written (permissions would not stop a test run as root).
    const QString contacts = f.env.programFolder() + u"contatos.lst"_s;
    QVERIFY(QDir().mkpath(contacts));
    CQuillpostDlg dlg{NoteStore(f.folder), std::make_unique<FakeTray>()};
    dlg.setAlertSound([] {});
    QVERIFY(startDesktop(dlg).ok());
    for (int round = 0; round < 2; ++round) {
        CEnviaNote sender; // to this desktop, whose contact it records
        QSignalSpy finished(&sender, &CEnviaNote::finished);
        NoteRecord note;
        note.setTitleText(u"n%1"_s.arg(round));
        sender.SendNote(note, {u"127.0.0.1"_s}, false);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
        QCOMPARE(finished.first().first().toInt(), 0);
    }
    QTRY_VERIFY(!MessageBox::recorded().isEmpty());
    QTest::qWait(500); // the listener's own writes come a little later
    QCOMPARE(MessageBox::recorded().size(), 1);
    QVERIFY2(MessageBox::recorded().first().startsWith(
                 u"Erro: Erro criando arquivo de contatos "_s + contacts),
             qPrintable(MessageBox::recorded().first()));
}

void TestCQuillpostDlg::failedStartWritesNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("port taken") << u"taken"_s;
    QTest::newRow("port setting unusable") << u"setting"_s;
}

// A start that fails on its port or its settings creates no notes folder and records no
// setting: the next start, on a free port, still finds everything as the user left it.
void TestCQuillpostDlg::failedStartWritesNothing()
{
    QFETCH(QString, fault);
    Fixture f;
    QTcpServer holder;
    if (fault == u"taken"_s)
        QVERIFY(holder.listen(QHostAddress(u"127.0.0.1"_s), f.port));
    else
        QVERIFY(platform::Settings().setString(u"Porta"_s, u"abc"_s));
    const QByteArray settingsBefore = readFile(f.env.settingsFile());
    {
        CQuillpostDlg dlg{NoteStore()}; // the notes folder of the settings
        QVERIFY(!startDesktop(dlg).ok());
    }
    QCOMPARE(readFile(f.env.settingsFile()), settingsBefore);
    QVERIFY(!platform::Settings().contains(u"PathNotes"_s));
    QCOMPARE(QDir(f.env.programFolder())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void TestCQuillpostDlg::leftoversOfAKillAreRemovedAtStart()
{
    Fixture f;
    const QString contactsFolder = QFileInfo(CListaContatos().GetPath()).absolutePath();
    QVERIFY(writeFile(f.folder + u".quillpost-Ab12Cd"_s, "half a note"));
    QVERIFY(writeFile(contactsFolder + u"/.quillpost-Xy34Zw"_s, "half a list"));
    QVERIFY(writeFile(f.folder + u"mine.note"_s, noteBytes(u"mine"_s)));
    CQuillpostDlg dlg{NoteStore(f.folder)};
    QVERIFY(startDesktop(dlg).ok());
    // Removed by the storage thread, which the window thread does not wait for.
    QTRY_COMPARE(QDir(f.folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"mine.note"_s});
    QTRY_VERIFY(!QFileInfo::exists(contactsFolder + u"/.quillpost-Xy34Zw"_s));
    QCOMPARE(dlg.notes().size(), 1);
}

void TestCQuillpostDlg::unstoredNoteIsNotReportedDelivered()
{
    Fixture f;
    // A file where the notes folder should be: no note can be written there.
    const QString blocked = f.env.path() + u"/blocked"_s;
    QVERIFY(writeFile(blocked, "not a folder"));
    CQuillpostDlg dlg{NoteStore(blocked + u'/'), std::make_unique<FakeTray>()};
    dlg.setAlertSound([] {});
    dlg.setSaveDelay(60000);
    QVERIFY(startDesktop(dlg).ok());
    NoteRecord note;
    note.setTitleText(u"perdida?"_s);
    CEnviaNote sender;
    QSignalSpy finished(&sender, &CEnviaNote::finished);
    sender.SendNote(note, {u"127.0.0.1"_s}, false);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
    QVERIFY(finished.first().first().toInt() != 0);
    // Refused before its bytes came, and said so: the sender still has it, and no window shows
    // a note that is nowhere on disk.
    QTRY_COMPARE(MessageBox::recorded().size(), 1);
    QVERIFY2(MessageBox::recorded().first().contains(u"não foi possível gravar"_s),
             qPrintable(MessageBox::recorded().first()));
    QCOMPARE(dlg.notes().size(), 0);
}

// A sender that exchanged keys and never sent its length loses its note: the user is told
// which sender and why.
void TestCQuillpostDlg::droppedNoteIsReported()
{
    Fixture f;
    platform::Settings().setDword(u"TempoEsperaTamanho"_s, 300);
    CQuillpostDlg dlg{NoteStore(f.folder), std::make_unique<FakeTray>()};
    dlg.setAlertSound([] {});
    dlg.setSaveDelay(60000);
    QVERIFY(startDesktop(dlg).ok());
    QTcpSocket peer;
    peer.connectToHost(QHostAddress(u"127.0.0.1"_s), f.port);
    QVERIFY(peer.waitForConnected(3000));
    peer.write("puk");
    QVERIFY(QTest::qWaitFor([&] { return peer.bytesAvailable() >= 68; }, 3000));
    CCrypt crypt;
    Result<CMemoryStream> blob = crypt.ExportSessionKey(peer.read(68));
    QVERIFY(blob.ok());
    peer.write(blob->bytes());
    QVERIFY(QTest::qWaitFor([&] { return peer.bytesAvailable() >= 1; }, 3000));
    QCOMPARE(peer.read(1), QByteArray("1"));
    QTRY_COMPARE(MessageBox::recorded().size(), 1);
    QVERIFY2(MessageBox::recorded().first().contains(
                 u"Nota de 127.0.0.1 descartada: o tamanho da nota não chegou a tempo"_s),
             qPrintable(MessageBox::recorded().first()));
    QCOMPARE(dlg.notes().size(), 0);
}

void TestCQuillpostDlg::failedWriteIsReportedOnceAndRetried()
{
    Fixture f;
    const QString blocked = f.env.path() + u"/blocked"_s;
    QVERIFY(writeFile(blocked, "not a folder"));
    CQuillpostDlg dlg{NoteStore(blocked + u'/')};
    dlg.setSaveDelay(20);
    QVERIFY(startDesktop(dlg).ok());
    CNoteDlg* note = dlg.NewNote();
    QTRY_COMPARE(MessageBox::recorded().size(), 1);
    const QString box = MessageBox::recorded().first();
    // The file it was to be, and why it could not be.
    QVERIFY2(
        box.startsWith(u"Erro: Erro criando arquivo de note "_s + blocked + u"/Note0001.note\n"_s),
        qPrintable(box));
    QVERIFY2(box.section(u'\n', 1).size() > 0, qPrintable(box));
    // Retried meanwhile, without a box per try.
    QTest::qWait(400);
    QCOMPARE(MessageBox::recorded().size(), 1);
    QVERIFY(dlg.hasPendingSaves());
    QVERIFY(note->FilePath.isEmpty());
    // Once the folder takes files the retry writes it.
    QVERIFY(QFile::remove(blocked));
    QVERIFY(QDir().mkpath(blocked));
    QTRY_COMPARE_WITH_TIMEOUT(note->FilePath, blocked + u"/Note0001.note"_s, 10000);
    QVERIFY(!dlg.hasPendingSaves());
    QCOMPARE(MessageBox::recorded().size(), 1);
}

void TestCQuillpostDlg::exitNamesNotesThatCouldNotBeWritten()
{
    Fixture f;
    QVERIFY(writeFile(f.folder + u"Note0001.note"_s, noteBytes(u"kept"_s)));
    CQuillpostDlg dlg{NoteStore(f.folder)};
    dlg.setSaveDelay(60000);
    QVERIFY(startDesktop(dlg).ok());
    retitle(dlg.NewNote(), u"sem lugar"_s);
    // The folder goes away under the program.
    QVERIFY(QDir(f.folder).removeRecursively());
    QVERIFY(writeFile(f.env.path() + u"/notes"_s, "not a folder"));
    dlg.SaveAllNotes();
    QCOMPARE(MessageBox::recorded().size(), 1);
    const QString box = MessageBox::recorded().first();
    QVERIFY2(box.contains(u"Estas notas não puderam ser gravadas"_s), qPrintable(box));
    QVERIFY2(box.contains(u"\"sem lugar\": Erro criando arquivo de note "_s), qPrintable(box));
    QVERIFY2(box.contains(u"\"kept\""_s) == false, qPrintable(box)); // unchanged, not written
}

void TestCQuillpostDlg::heldWriteLeavesTheWindowResponsive()
{
    Fixture f;
    CQuillpostDlg dlg{NoteStore(f.folder)};
    dlg.setSaveDelay(10);
    QVERIFY(startDesktop(dlg).ok());
    JobGate gate(dlg.storage());
    gate.arm();
    CNoteDlg* note = dlg.NewNote();
    retitle(note, u"primeiro"_s);
    QVERIFY(gate.waitHeld());
    // The write waits on the storage thread for as long as the gate is held; this thread goes
    // on serving its events meanwhile (a busy machine only makes the ticks come later).
    TickCounter ticks;
    QTRY_VERIFY_WITH_TIMEOUT(ticks.ticks >= 20, 10000);
    QVERIFY(dlg.hasPendingSaves());
    QVERIFY(note->FilePath.isEmpty());
    // A change made meanwhile is written after that write, to the same file.
    retitle(note, u"segundo"_s);
    QTest::qWait(50);
    gate.release();
    QTRY_VERIFY(!dlg.hasPendingSaves());
    QCOMPARE(note->FilePath, f.folder + u"Note0001.note"_s);
    QCOMPARE(titleIn(note->FilePath), u"segundo"_s);
    // The new note claimed one number, not two.
    QCOMPARE(noteFilesIn(f.folder), QStringList{u"Note0001.note"_s});
}

void TestCQuillpostDlg::discardWhileWriteIsInFlight_data()
{
    QTest::addColumn<bool>("running"); // the discarded note's write runs, or waits its turn
    QTest::addColumn<bool>("hadFile");
    QTest::newRow("new note, write queued") << false << false;
    QTest::newRow("new note, write running") << true << false;
    QTest::newRow("loaded note, write queued") << false << true;
    QTest::newRow("loaded note, write running") << true << true;
}

void TestCQuillpostDlg::discardWhileWriteIsInFlight()
{
    QFETCH(bool, running);
    QFETCH(bool, hadFile);
    Fixture f;
    if (hadFile)
        QVERIFY(writeFile(f.folder + u"Note0005.note"_s, noteBytes(u"carregada"_s)));
    CQuillpostDlg dlg{NoteStore(f.folder)};
    dlg.setSaveDelay(60000); // written only when asked here
    QVERIFY(startDesktop(dlg).ok());
    JobGate gate(dlg.storage());
    CNoteDlg* other = nullptr;
    if (!running) {
        // Another note's write holds the thread, so the discarded one waits behind it.
        other = dlg.NewNote();
        retitle(other, u"fica"_s);
        gate.arm();
        dlg.SaveChangedNotes();
        QVERIFY(gate.waitHeld());
    }
    CNoteDlg* note = hadFile ? dlg.notes().first() : dlg.NewNote();
    retitle(note, u"descartada"_s);
    if (running)
        gate.arm();
    dlg.SaveChangedNotes();
    if (running)
        QVERIFY(gate.waitHeld());
    QVERIFY(dlg.hasPendingSaves());
    note->CloseNote();
    QVERIFY(!dlg.notes().contains(note));
    gate.release();
    QTRY_VERIFY(dlg.storage()->isIdle() && !dlg.hasPendingSaves());
    // The move to the trash queued after the write comes, and nothing runs after it.
    const QStringList expected = other ? QStringList{u"Note0001.note"_s} : QStringList{};
    QTRY_COMPARE(noteFilesIn(f.folder), expected);
    QTRY_VERIFY(dlg.storage()->isIdle());
    QCOMPARE(noteFilesIn(f.folder), expected);
    // Nothing brings it back at the end of the run.
    dlg.SaveAllNotes();
    QCOMPARE(noteFilesIn(f.folder), expected);
    if (other)
        QCOMPARE(titleIn(f.folder + u"Note0001.note"_s), u"fica"_s);
    // The trash has it once, as it last was.
    const QString trash = f.env.programFolder() + u"Lixeira/"_s;
    const QStringList trashed = noteFilesIn(trash);
    QCOMPARE(trashed.size(), 1);
    QCOMPARE(titleIn(trash + trashed.first()), u"descartada"_s);
}

void TestCQuillpostDlg::receivedNoteConfirmedOnlyOnceWritten()
{
    Fixture f;
    CQuillpostDlg dlg{NoteStore(f.folder), std::make_unique<FakeTray>()};
    dlg.setAlertSound([] {});
    QVERIFY(startDesktop(dlg).ok());
    JobGate gate(dlg.storage());
    gate.arm();
    NoteRecord note;
    note.setTitleText(u"devagar"_s);
    CEnviaNote sender;
    QSignalSpy finished(&sender, &CEnviaNote::finished);
    sender.SendNote(note, {u"127.0.0.1"_s}, false);
    QTRY_COMPARE_WITH_TIMEOUT(dlg.notes().size(), 1, 15000);
    QVERIFY(gate.waitHeld());
    // The note is there and alerting while its write is held, but its sender has not heard.
    QVERIFY(dlg.isAlerting());
    QTest::qWait(400);
    QCOMPARE(finished.count(), 0);
    QVERIFY(dlg.notes().first()->FilePath.isEmpty());
    gate.release();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
    QCOMPARE(finished.first().first().toInt(), 0);
    QCOMPARE(dlg.notes().first()->FilePath, f.folder + u"Note0001.note"_s);
    QCOMPARE(titleIn(f.folder + u"Note0001.note"_s), u"devagar"_s);
}

void TestCQuillpostDlg::exitWritesWhatTheStorageThreadHolds_data()
{
    QTest::addColumn<int>("drainTimeout");
    QTest::newRow("waits for the thread") << 5000;
    QTest::newRow("thread too slow: the rest written here") << 30;
}

void TestCQuillpostDlg::exitWritesWhatTheStorageThreadHolds()
{
    QFETCH(int, drainTimeout);
    Fixture f;
    QVERIFY(writeFile(f.folder + u"Note0001.note"_s, noteBytes(u"one"_s)));
    CQuillpostDlg dlg{NoteStore(f.folder)};
    dlg.setSaveDelay(60000);
    dlg.setDrainTimeout(drainTimeout);
    QVERIFY(startDesktop(dlg).ok());
    // The first job is slow, as a large write to a slow disk is.
    auto first = std::make_shared<std::atomic<bool>>(true);
    dlg.storage()->setJobHook([first](quint64) {
        if (first->exchange(false))
            QThread::msleep(300);
    });
    CNoteDlg* loaded = dlg.notes().first();
    retitle(loaded, u"one, edited"_s);
    retitle(dlg.NewNote(), u"new A"_s);
    retitle(dlg.NewNote(), u"new B"_s);
    dlg.SaveChangedNotes(); // all three queued, the first one slow
    retitle(loaded, u"one, edited again"_s);
    dlg.SaveAllNotes();
    QVERIFY(dlg.notes().isEmpty());
    QVERIFY(dlg.storage()->isIdle());
    QCOMPARE(noteFilesIn(f.folder),
             (QStringList{u"Note0001.note"_s, u"Note0002.note"_s, u"Note0003.note"_s}));
    QCOMPARE(titleIn(f.folder + u"Note0001.note"_s), u"one, edited again"_s);
    QStringList created{titleIn(f.folder + u"Note0002.note"_s),
                        titleIn(f.folder + u"Note0003.note"_s)};
    created.sort();
    QCOMPARE(created, (QStringList{u"new A"_s, u"new B"_s}));
    QVERIFY(MessageBox::recorded().isEmpty());
}

void TestCQuillpostDlg::largeAttachmentsMoveToTheNoteFile_data()
{
    QTest::addColumn<bool>("changedWhileWritten");
    QTest::newRow("settled") << false;
    QTest::newRow("replaced while written") << true;
}

// A dropped file is held in memory only until the note is written: then the window reads it
// from where it lies in the note's file. Attachments changed while that write ran stay as
// they are, and go with the next write.
void TestCQuillpostDlg::largeAttachmentsMoveToTheNoteFile()
{
    QFETCH(bool, changedWhileWritten);
    Fixture f;
    CQuillpostDlg dlg{NoteStore(f.folder)};
    dlg.setSaveDelay(10);
    QVERIFY(startDesktop(dlg).ok());
    const QByteArray first = patternBytes(1 << 20, 1);
    const QByteArray second = patternBytes(1 << 20, 2);
    const QString dropped = f.env.path() + u"/grande.bin"_s;
    QVERIFY(writeFile(dropped, first));
    CNoteDlg* note = dlg.NewNote();
    QTRY_VERIFY(!dlg.hasPendingSaves());
    JobGate gate(dlg.storage());
    gate.arm();
    QVERIFY(note->AddDroppedFiles({dropped}).isEmpty());
    QVERIFY(!note->record().attachments[0].isOnDisk());
    QVERIFY(gate.waitHeld());
    if (changedWhileWritten) {
        NoteRecord replaced = note->record();
        replaced.attachments = {CMemoryStream::fromBytes(second, u"outro.bin"_s)};
        note->setRecord(replaced);
        note->attachmentsChanged();
    }
    gate.release();
    QTRY_VERIFY(!dlg.hasPendingSaves());

    const CMemoryStream held = note->record().attachments.value(0);
    QVERIFY(held.isOnDisk());
    QCOMPARE(held.file()->path(), note->FilePath);
    QCOMPARE(held.GetName(), changedWhileWritten ? u"outro.bin"_s : u"grande.bin"_s);
    QVERIFY(held.bytes() == (changedWhileWritten ? second : first));
    const Result<NoteRecord> stored = NoteStore(f.folder).LoadNote(note->FilePath);
    QVERIFY(stored.ok());
    QCOMPARE(stored->attachments.size(), 1);
    QVERIFY(stored->attachments[0].bytes() == (changedWhileWritten ? second : first));
}

// The note is deleted once closed; here it is closed while the window thread waits, inside it,
// for a dropped file being read. The wait unwinds first, nothing read reaches the note, and the
// trash gets the note as it was.
void TestCQuillpostDlg::noteClosedWhileItsFileIsReadGoesWithoutIt()
{
    Fixture f;
    CQuillpostDlg dlg{NoteStore(f.folder)};
    dlg.setSaveDelay(10);
    QVERIFY(startDesktop(dlg).ok());
    const QString dropped = f.env.path() + u"/grande.bin"_s;
    QVERIFY(writeFile(dropped, patternBytes(1 << 20, 4)));
    CNoteDlg* note = dlg.NewNote();
    retitle(note, u"fechada"_s);
    QTRY_VERIFY(!dlg.hasPendingSaves());
    const QPointer<CNoteDlg> alive(note);
    HeldWork held(&AttachmentReader::setFileHook);
    held.arm();
    bool closed = false;
    duringTheWait([&] {
        if (!held.waitHeld())
            return;
        QTest::keyClick(note->editor(), Qt::Key_F4, Qt::ControlModifier);
        closed = true;
    });
    QCOMPARE(note->AddDroppedFiles({dropped}), QStringList());
    QVERIFY(closed);
    // Still there for the code that waited in it (a drop handler goes on after the wait).
    QVERIFY(!alive.isNull());
    QVERIFY(!dlg.notes().contains(note));
    held.release();
    QTRY_VERIFY(alive.isNull());
    QTRY_VERIFY(dlg.storage()->isIdle() && !dlg.hasPendingSaves());
    QCOMPARE(noteFilesIn(f.folder), QStringList());
    const QString trash = f.env.programFolder() + u"Lixeira/"_s;
    QTRY_COMPARE(noteFilesIn(trash).size(), 1);
    const Result<NoteRecord> trashed =
        NoteCodec::decode(readFile(trash + noteFilesIn(trash).first()));
    QVERIFY(trashed.ok());
    QCOMPARE(trashed->titleText(), u"fechada"_s);
    QVERIFY(trashed->attachments.isEmpty());
    QVERIFY(MessageBox::recorded().isEmpty());
}

QTEST_MAIN(TestCQuillpostDlg)
#include "TestCQuillpostDlg.moc"
