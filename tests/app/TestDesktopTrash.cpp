/*
 * Tests of the desktop's trash: closing a note moves its file, with any unsaved edit, into the
 * "Lixeira" folder, and the tray entry opens a list from which "Restaurar" puts it back. Restoring
 * onto a taken name picks the next free number, old trash entries are removed at start, and
 * restoring a name that is not there shows a message. Each test writes note files with noteBytes,
 * starts CQuillpostDlg with a FakeTray through startDesktop, and then checks both the files on
 * disk and what the windows show. Restored listens for noteRestored, so a test can wait for a
 * restore that ends later.
 */
#include "app/CQuillpostDlg.h"
#include "app/CTrashDlg.h"
#include "notes/NoteCodec.h"
#include "ui/MessageBox.h"
#include "ui/note/CNoteButton.h"
#include "ui/note/CNoteDlg.h"
#include "ui/note/CNoteEdit.h"

#include "DesktopFixture.h"
#include "DesktopStart.h"
#include "FakeTray.h"

#include <QAction>
#include <QDateTime>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// Encodes a whole note file from the given title, rectangle and attachments. The body is RTF whose
// first paragraph is exactly `text`, followed by a fixed second line. The text goes through
// toLatin1, so it has to stay within Latin-1. The trash list later shows that first paragraph, for
// example "primeira linha".
QByteArray noteBytes(const QString& title, const QString& text, const NoteRect& rect,
                     const QList<CMemoryStream>& attachments = {})
{
    NoteRecord n;
    n.setTitleText(title);
    n.windowRect = rect;
    n.body = QByteArrayLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ") +
             text.toLatin1() + "\\par segunda linha\\par}";
    n.attachments = attachments;
    return NoteCodec::encode(n);
}

// Hidden files are listed too, so a stray dotfile would break a comparison. Entries are sorted by
// name, so QStringList comparisons do not depend on directory order.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QString titleIn(const QString& path)
{
    Result<NoteRecord> r = NoteCodec::decode(readFile(path));
    // When the file does not decode, a marker string is returned, so a failed QCOMPARE prints
    // something readable.
    return r ? r->titleText() : u"<unreadable>"_s;
}

// Moves, presses and releases at the same point inside the close button, in the order a real
// pointer would.
void clickClose(CNoteDlg* note)
{
    CNoteButton* close = note->closeButton();
    QTest::mouseMove(close, QPoint(10, 10));
    QTest::mousePress(close, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(close, Qt::LeftButton, {}, QPoint(10, 10));
}

bool setModified(const QString& path, const QDateTime& when)
{
    QFile file(path);
    // setFileTime needs an open file, which is why the file is opened first. The result is false
    // if either the open or the time change fails. This is used to age trash entries.
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(when, QFileDevice::FileModificationTime);
}

// The notes the desktop says it brought back from the trash.
struct Restored
{
    // Keeps the last note reported as restored and counts the reports. Tests compare count with 0
    // or 1 to see that exactly one restore happened.
    explicit Restored(CQuillpostDlg& dlg)
    {
        QObject::connect(&dlg, &CQuillpostDlg::noteRestored, &dlg, [this](CNoteDlg* restored) {
            note = restored;
            ++count;
        });
    }
    // A QPointer reads as null if the restored note is destroyed later, instead of dangling.
    QPointer<CNoteDlg> note;
    int count = 0;
};

struct TrashFixture : DesktopFixture
{
    // The trash sits under the program folder, not the notes folder. The trailing slash lets a
    // file name be appended directly.
    QString trash() const { return env.programFolder() + u"Lixeira/"_s; }
};

} // namespace

class TestDesktopTrash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closingMovesTheNoteToTheTrash_data();
    void closingMovesTheNoteToTheTrash();
    void trayEntryListsAndRestoresAtItsPlaceWithAttachments();
    void restoreIntoATakenNameTakesANumber();
    void oldNotesInTheTrashGoAtStart();
    void restoreOfANoteGoneMeanwhileIsSaid();
};

void TestDesktopTrash::closingMovesTheNoteToTheTrash_data()
{
    QTest::addColumn<bool>("byKey");
    // Both ways of closing must take the same path into the trash.
    QTest::newRow("close button") << false;
    QTest::newRow("Ctrl+F4") << true;
}

// Taken off the desktop and out of the notes folder, as before, but kept whole in the trash,
// with the last edit in it.
void TestDesktopTrash::closingMovesTheNoteToTheTrash()
{
    QFETCH(bool, byKey);
    TrashFixture f;
    QVERIFY(
        writeFile(f.folder + u"Note0001.note"_s, noteBytes(u"fica"_s, u"a"_s, {10, 10, 210, 160})));
    QVERIFY(
        writeFile(f.folder + u"Note0002.note"_s, noteBytes(u"sai"_s, u"b"_s, {300, 10, 500, 160})));
    CQuillpostDlg dlg{NoteStore(f.folder), std::make_unique<FakeTray>()};
    // A 60 s delay keeps the typed edit pending, so it can only reach the trashed file through the
    // close itself.
    dlg.setSaveDelay(60000);
    QVERIFY(startDesktop(dlg).ok());
    QCOMPARE(dlg.notes().size(), 2);
    // Index 1 is the note from Note0002 ("sai"), as the checks on the trash below confirm.
    CNoteDlg* note = dlg.notes().at(1);
    QVERIFY(QTest::qWaitForWindowExposed(note));
    // An edit not yet written goes into the trash with the note.
    note->editor()->setFocus();
    QTest::keyClicks(note->editor(), u"xyz"_s);
    QVERIFY(dlg.hasPendingSaves());
    if (byKey)
        QTest::keyClick(note->editor(), Qt::Key_F4, Qt::ControlModifier);
    else
        clickClose(note);
    // The close is posted, as the window system's would be.
    QTRY_COMPARE(dlg.notes().size(), 1);
    QTRY_COMPARE(filesIn(f.trash()), QStringList{u"Note0002.note"_s});
    // The test waits for storage to go idle before reading the notes folder, so that no queued
    // write can still change it.
    QTRY_VERIFY(dlg.storage()->isIdle());
    QCOMPARE(filesIn(f.folder), QStringList{u"Note0001.note"_s});
    const Result<NoteRecord> trashed = NoteCodec::decode(readFile(f.trash() + u"Note0002.note"_s));
    QVERIFY(trashed);
    QCOMPARE(trashed->titleText(), u"sai"_s);
    // Finding "xyz" shows that the pending edit was written into the trashed copy. On failure the
    // body is printed.
    QVERIFY2(trashed->body.contains("xyz"), trashed->body.constData());
    QVERIFY(MessageBox::recorded().isEmpty());
    // Nothing brings it back at the end of the run.
    dlg.SaveAllNotes();
    QCOMPARE(filesIn(f.folder), QStringList{u"Note0001.note"_s});
}

// "Notas descartadas..." lists the trash, newest first; "Restaurar" brings the chosen note back
// where it was, with its attachments and its file back among the notes, and out of the trash.
void TestDesktopTrash::trayEntryListsAndRestoresAtItsPlaceWithAttachments()
{
    TrashFixture f;
    // One 300 KiB attachment and one tiny one; both must come back byte for byte.
    const QList<CMemoryStream> attachments{
        CMemoryStream::fromBytes(patternBytes(300 * 1024, 4), u"grande.bin"_s),
        CMemoryStream::fromBytes("pequeno", u"p.txt"_s)};
    QVERIFY(writeFile(f.folder + u"Note0001.note"_s, noteBytes(u"com anexos"_s, u"primeira linha"_s,
                                                               {140, 110, 400, 300}, attachments)));
    QVERIFY(QDir().mkpath(f.trash()));
    QVERIFY(writeFile(f.trash() + u"velha.note"_s,
                      noteBytes(u"mais antiga"_s, u"x"_s, {0, 0, 100, 100})));
    // Two days old, so it sorts after the note closed in this test yet stays well short of the age
    // that is cleared at start.
    QVERIFY(setModified(f.trash() + u"velha.note"_s, QDateTime::currentDateTimeUtc().addDays(-2)));
    CQuillpostDlg dlg{NoteStore(f.folder), std::make_unique<FakeTray>()};
    QVERIFY(startDesktop(dlg).ok());
    CNoteDlg* note = dlg.notes().first();
    QVERIFY(QTest::qWaitForWindowExposed(note));
    const QRect place = note->geometry();
    clickClose(note);
    QTRY_COMPARE(filesIn(f.trash()), (QStringList{u"Note0001.note"_s, u"velha.note"_s}));

    // The tray menu's entry opens the list.
    QVERIFY(dlg.trayMenu()->actions().contains(dlg.actions().trash));
    QCOMPARE(dlg.actions().trash->text(), u"Notas descartadas..."_s);
    dlg.actions().trash->trigger();
    CTrashDlg* trashDlg = dlg.findChild<CTrashDlg*>();
    QVERIFY(trashDlg);
    QVERIFY(trashDlg->isVisible());
    QCOMPARE(trashDlg->windowTitle(), u"Notas descartadas"_s);
    // The list runs newest first: the note just closed, then the two-day-old one.
    QTRY_COMPARE(trashDlg->names(), (QStringList{u"Note0001.note"_s, u"velha.note"_s}));
    // Column 0 holds the title and column 2 the body's first line. Column 1 is only checked for
    // being non-empty.
    QTreeWidgetItem* first = trashDlg->list()->topLevelItem(0);
    QCOMPARE(first->text(0), u"com anexos"_s);
    QCOMPARE(first->text(2), u"primeira linha"_s);
    QVERIFY(!first->text(1).isEmpty());
    QCOMPARE(trashDlg->list()->topLevelItem(1)->text(0), u"mais antiga"_s);
    // The newest row starts out selected, so "Restaurar" is enabled without a click.
    QVERIFY(first->isSelected());
    QVERIFY(trashDlg->restoreButton()->isEnabled());

    // The listener is connected before the click, so the signal cannot be missed.
    Restored restored(dlg);
    QTest::mouseClick(trashDlg->restoreButton(), Qt::LeftButton);
    // Allows 10 s instead of QTRY's default 5 s.
    QTRY_VERIFY_WITH_TIMEOUT(restored.count == 1, 10000);
    CNoteDlg* back = restored.note;
    QVERIFY(back);
    QVERIFY(dlg.notes().contains(back));
    QVERIFY(back->isVisible());
    QCOMPARE(back->GetTitle(), u"com anexos"_s);
    QCOMPARE(back->geometry(), place);
    // The note comes back under its old file name, since nothing took that name in the meantime.
    QCOMPARE(back->FilePath, f.folder + u"Note0001.note"_s);
    QCOMPARE(back->m_attachments.size(), 2);
    QCOMPARE(back->m_attachments.at(0).GetName(), u"grande.bin"_s);
    QCOMPARE(back->m_attachments.at(0).bytes(), patternBytes(300 * 1024, 4));
    QCOMPARE(back->m_attachments.at(1).bytes(), QByteArray("pequeno"));
    QVERIFY(back->attachButton()->isVisible());
    QCOMPARE(filesIn(f.folder), QStringList{u"Note0001.note"_s});
    QCOMPARE(filesIn(f.trash()), QStringList{u"velha.note"_s});
    // The list follows.
    QTRY_COMPARE(trashDlg->names(), QStringList{u"velha.note"_s});
    QVERIFY(MessageBox::recorded().isEmpty());
    // The restored note is a note like any other: kept at the end of the run, untouched.
    const QByteArray bytes = readFile(f.folder + u"Note0001.note"_s);
    dlg.SaveAllNotes();
    QCOMPARE(readFile(f.folder + u"Note0001.note"_s), bytes);
}

void TestDesktopTrash::restoreIntoATakenNameTakesANumber()
{
    TrashFixture f;
    QVERIFY(
        writeFile(f.folder + u"Note0001.note"_s, noteBytes(u"viva"_s, u"a"_s, {10, 10, 210, 160})));
    QVERIFY(QDir().mkpath(f.trash()));
    QVERIFY(writeFile(f.trash() + u"Note0001.note"_s,
                      noteBytes(u"de volta"_s, u"b"_s, {50, 50, 250, 200})));
    CQuillpostDlg dlg{NoteStore(f.folder), std::make_unique<FakeTray>()};
    QVERIFY(startDesktop(dlg).ok());
    Restored restored(dlg);
    // The live note already holds Note0001, so the restored one must land in Note0002 while the
    // live file keeps its own title.
    dlg.restoreNote(u"Note0001.note"_s);
    QTRY_VERIFY_WITH_TIMEOUT(restored.count == 1, 10000);
    CNoteDlg* back = restored.note;
    QVERIFY(back);
    QCOMPARE(back->FilePath, f.folder + u"Note0002.note"_s);
    QCOMPARE(titleIn(f.folder + u"Note0001.note"_s), u"viva"_s);
    QCOMPARE(titleIn(f.folder + u"Note0002.note"_s), u"de volta"_s);
    QCOMPARE(dlg.notes().size(), 2);
    // A new note after it takes the next number.
    dlg.setSaveDelay(10);
    CNoteDlg* fresh = dlg.NewNote();
    QTRY_COMPARE(fresh->FilePath, f.folder + u"Note0003.note"_s);
}

void TestDesktopTrash::oldNotesInTheTrashGoAtStart()
{
    TrashFixture f;
    QVERIFY(QDir().mkpath(f.trash()));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVERIFY(writeFile(f.trash() + u"old.note"_s, noteBytes(u"old"_s, u"o"_s, {})));
    QVERIFY(writeFile(f.trash() + u"recent.note"_s, noteBytes(u"recent"_s, u"r"_s, {})));
    // An entry 31 days old is removed and one 29 days old is kept; the age limit lies between the
    // two.
    QVERIFY(setModified(f.trash() + u"old.note"_s, now.addDays(-31)));
    QVERIFY(setModified(f.trash() + u"recent.note"_s, now.addDays(-29)));
    CQuillpostDlg dlg{NoteStore(f.folder), std::make_unique<FakeTray>()};
    QVERIFY(startDesktop(dlg).ok());
    QTRY_COMPARE(filesIn(f.trash()), QStringList{u"recent.note"_s});
    QVERIFY(dlg.notes().isEmpty());
}

void TestDesktopTrash::restoreOfANoteGoneMeanwhileIsSaid()
{
    TrashFixture f;
    // The trash folder does not even exist here. Restoring must record one message naming the
    // file, report no restore and make no note.
    CQuillpostDlg dlg{NoteStore(f.folder), std::make_unique<FakeTray>()};
    QVERIFY(startDesktop(dlg).ok());
    Restored restored(dlg);
    dlg.restoreNote(u"Note0004.note"_s);
    QTRY_COMPARE(MessageBox::recorded().size(), 1);
    QVERIFY2(MessageBox::recorded().first().contains(u"Note0004.note não está na lixeira"_s),
             qPrintable(MessageBox::recorded().first()));
    QCOMPARE(restored.count, 0);
    QVERIFY(dlg.notes().isEmpty());
}

// moc output is included because the QObject test class is declared in this .cpp.
QTEST_MAIN(TestDesktopTrash)
#include "TestDesktopTrash.moc"
