#include "app/CQuillpostDlg.h"
#include "notes/NoteCodec.h"
#include "ui/MessageBox.h"
#include "ui/note/CNoteDlg.h"

#include "TestSupport.h"

#include <QFileInfo>
#include <QLineEdit>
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

// A notes folder of its own and recorded message boxes, for one test.
struct Fixture
{
    Fixture()
    {
        MessageBox::setRecording(true);
        folder = env.path() + u"/notes/"_s;
        QDir().mkpath(folder);
    }
    ~Fixture() { MessageBox::setRecording(false); }

    TempEnvironment env;
    QString folder;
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
    auto* title = dlg->notes().first()->findChild<QLineEdit*>();
    title->selectAll();
    QTest::keyClicks(title, u"after"_s);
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
    QVERIFY(dlg.notes().first()->close());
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
    dlg.notes().first()->SetTitle(u"one, edited"_s);
    dlg.NewNote()->SetTitle(u"new A"_s);
    dlg.NewNote()->SetTitle(u"new B"_s);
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
        QTRY_VERIFY(!dlg.hasPendingSaves());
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

QTEST_MAIN(TestCQuillpostDlg)
#include "TestCQuillpostDlg.moc"
