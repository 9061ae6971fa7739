#include "app/CQuillpostDlg.h"
#include "net/CEnviaNote.h"
#include "net/CListenSocket.h"
#include "notes/NoteCodec.h"
#include "ui/MessageBox.h"
#include "ui/note/CEditTitulo.h"
#include "ui/note/CNoteDlg.h"

#include "TestSupport.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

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
    void exitWritesBackAndNumbersNewNotes();
    void untouchedNoteKeepsItsBytes();
    void showAndHideAll();
    void receivedNoteIsHiddenUnreadAndStoredAtOnce();
    void unreadNotesShowNewestFirst();
    void secondInstanceCannotListen();
};

void TestCQuillpostDlg::startsWithNoNotes()
{
    Fixture f;
    CQuillpostDlg dlg{NoteStore(f.folder)};
    QVERIFY(dlg.initialize().ok());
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
    QVERIFY(dlg.initialize().ok());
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
        QVERIFY(dlg.initialize().ok());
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
    QVERIFY(dlg->initialize().ok());
    QTRY_VERIFY(!dlg->hasPendingSaves());
    retitle(dlg->notes().first(), u"after"_s);
    QVERIFY(dlg->hasPendingSaves());
    // Once the edit has settled the file holds it, as a kill at that moment would find it.
    QTRY_COMPARE(titleIn(f.folder + u"Note0001.note"_s), u"after"_s);
    QVERIFY(!dlg->hasPendingSaves());
    delete dlg;
}

void TestCQuillpostDlg::newNoteIsWrittenSoon()
{
    Fixture f;
    CQuillpostDlg dlg{NoteStore(f.folder)};
    dlg.setSaveDelay(20);
    QVERIFY(dlg.initialize().ok());
    CNoteDlg* note = dlg.NewNote();
    QVERIFY(note->isVisible());
    QTRY_COMPARE(note->FilePath, f.folder + u"Note0001.note"_s);
    QVERIFY(QFileInfo::exists(note->FilePath));
}

void TestCQuillpostDlg::closingDiscardsNoteAndFile()
{
    Fixture f;
    QVERIFY(writeFile(f.folder + u"Note0001.note"_s, noteBytes(u"a"_s)));
    QVERIFY(writeFile(f.folder + u"Note0002.note"_s, noteBytes(u"b"_s)));
    CQuillpostDlg dlg{NoteStore(f.folder)};
    QVERIFY(dlg.initialize().ok());
    // A close that is not the user's (a window manager, the program quitting) keeps the note.
    QVERIFY(dlg.notes().first()->close());
    QCOMPARE(dlg.notes().size(), 2);
    QVERIFY(QFileInfo::exists(f.folder + u"Note0001.note"_s));
    dlg.notes().first()->CloseNote();
    QCOMPARE(dlg.notes().size(), 1);
    QVERIFY(!QFileInfo::exists(f.folder + u"Note0001.note"_s));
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
    QVERIFY(dlg.initialize().ok());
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
        QVERIFY(dlg.initialize().ok());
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
    QVERIFY(dlg.initialize().ok());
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
    CQuillpostDlg dlg{NoteStore(f.folder)};
    QVERIFY(dlg.initialize().ok());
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
    CQuillpostDlg dlg{NoteStore(f.folder)};
    QVERIFY(dlg.initialize().ok());
    NoteRecord older, newer;
    older.setTitleText(u"older"_s);
    newer.setTitleText(u"newer"_s);
    CNoteDlg* first = dlg.noteArrived(older);
    CNoteDlg* second = dlg.noteArrived(newer);
    QVERIFY(dlg.isAlerting());

    dlg.ShowNextUnread();
    QVERIFY(second->isVisible() && !second->IsUnread);
    QVERIFY(!first->isVisible() && first->IsUnread);
    QVERIFY(dlg.isAlerting());

    dlg.ShowNextUnread();
    QVERIFY(first->isVisible() && !first->IsUnread);
    QVERIFY(!dlg.isAlerting());
}

void TestCQuillpostDlg::secondInstanceCannotListen()
{
    Fixture f;
    CQuillpostDlg first{NoteStore(f.folder)};
    QVERIFY(first.initialize().ok());
    CQuillpostDlg second{NoteStore(f.folder)};
    const Status started = second.initialize();
    QVERIFY(!started.ok());
    QCOMPARE(started.error(), QStringLiteral("Erro criando socket para a porta %1").arg(f.port));
}

QTEST_MAIN(TestCQuillpostDlg)
#include "TestCQuillpostDlg.moc"
