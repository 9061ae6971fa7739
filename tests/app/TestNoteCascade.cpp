#include "app/CQuillpostDlg.h"
#include "notes/NoteCodec.h"
#include "ui/note/CNoteBaseDlg.h"
#include "ui/note/CNoteDlg.h"
#include "ui/note/CNoteEdit.h"
#include "ui/note/NotePlacement.h"

#include "DesktopFixture.h"
#include "DesktopStart.h"
#include "FakeTray.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int kStep = CNoteBaseDlg::kTitleBarHeight;

NoteRect rectOf(const QRect& r)
{
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// The rectangle a note's file holds.
std::optional<NoteRect> storedRect(const QString& path)
{
    const Result<NoteRecord> note = NoteCodec::decode(readFile(path));
    if (!note)
        return std::nullopt;
    return note->windowRect;
}

NoteRecord arriving(const QString& title, const NoteRect& rect)
{
    NoteRecord note;
    note.setTitleText(title);
    note.windowRect = rect;
    note.senderAddress = {127, 0, 0, 1};
    return note;
}

} // namespace

// Notes that would lie exactly on one another are shown one title bar apart.
class TestNoteCascade : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void threeNewNotesInARow();
    void arrivingNotesAtTheSamePlace_data();
    void arrivingNotesAtTheSamePlace();
    void storedPlaceKeptUntilMoved();
    void restoredNoteStepsAside();
};

void TestNoteCascade::threeNewNotesInARow()
{
    DesktopFixture f;
    CQuillpostDlg dlg{NoteStore(f.folder), std::make_unique<FakeTray>()};
    dlg.setSaveDelay(10);
    QVERIFY(startDesktop(dlg).ok());
    QList<CNoteDlg*> made;
    for (int i = 0; i < 3; ++i) {
        dlg.actions().newNote->trigger();
        QCOMPARE(dlg.notes().size(), i + 1);
        made << dlg.notes().last();
        QVERIFY(made.last()->isVisible());
    }
    const QPoint first = made[0]->geometry().topLeft();
    for (int i = 0; i < 3; ++i)
        QCOMPARE(made[i]->geometry().topLeft(), first + QPoint(i * kStep, i * kStep));
    // The same size each, and each new note keeps the place it was given.
    dlg.SaveNotesNow();
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(made[i]->geometry().size(), made[0]->geometry().size());
        QVERIFY(!made[i]->FilePath.isEmpty());
        QCOMPARE(storedRect(made[i]->FilePath), rectOf(made[i]->geometry()));
    }
    // A hidden note is no reason to step aside: nothing covers it.
    made[1]->hide();
    made[2]->hide();
    dlg.actions().newNote->trigger();
    QCOMPARE(dlg.notes().last()->geometry().topLeft(), first + QPoint(kStep, kStep));
    // A note moved away frees its place.
    made[0]->move(first + QPoint(300, 5));
    dlg.actions().newNote->trigger();
    QCOMPARE(dlg.notes().last()->geometry().topLeft(), first);
}

void TestNoteCascade::arrivingNotesAtTheSamePlace_data()
{
    QTest::addColumn<bool>("tray");
    // With a tray they wait, unread and hidden; without one they show at once. Either way they
    // are not shown on top of one another.
    QTest::newRow("tray") << true;
    QTest::newRow("no tray") << false;
}

void TestNoteCascade::arrivingNotesAtTheSamePlace()
{
    QFETCH(bool, tray);
    DesktopFixture f;
    CQuillpostDlg dlg{NoteStore(f.folder), std::make_unique<FakeTray>(tray)};
    dlg.setAlertSound([] {});
    dlg.setSaveDelay(10);
    QVERIFY(startDesktop(dlg).ok());
    dlg.actions().newNote->trigger();
    CNoteDlg* mine = dlg.notes().last();
    const QRect place = mine->geometry();
    const NoteRect sent = {place.left(), place.top(), place.left() + 250, place.top() + 180};

    QList<CNoteDlg*> came;
    for (int i = 0; i < 3; ++i)
        came << dlg.noteArrived(arriving(u"n%1"_s.arg(i), sent));
    // One elsewhere stays where it was sent.
    const NoteRect elsewhere = {place.left() + 7, place.top() + 300, place.left() + 207,
                                place.top() + 450};
    CNoteDlg* apart = dlg.noteArrived(arriving(u"apart"_s, elsewhere));
    dlg.ShowAllNotes();
    for (int i = 0; i < 3; ++i) {
        QVERIFY(came[i]->isVisible());
        QCOMPARE(came[i]->geometry().topLeft(),
                 place.topLeft() + QPoint((i + 1) * kStep, (i + 1) * kStep));
        QCOMPARE(came[i]->geometry().size(), QSize(250, 180));
    }
    QCOMPARE(apart->geometry(), NotePlacement::visibleGeometry(elsewhere.left, elsewhere.top,
                                                               elsewhere.right, elsewhere.bottom));
    QCOMPARE(mine->geometry(), place);

    // Their files keep the place they were sent with.
    dlg.SaveNotesNow();
    for (CNoteDlg* note : came) {
        QVERIFY(!note->FilePath.isEmpty());
        QCOMPARE(storedRect(note->FilePath), sent);
        QCOMPARE(note->record().windowRect, sent);
    }
}

void TestNoteCascade::storedPlaceKeptUntilMoved()
{
    DesktopFixture f;
    CQuillpostDlg dlg{NoteStore(f.folder), std::make_unique<FakeTray>(false)};
    dlg.setAlertSound([] {});
    dlg.setSaveDelay(10);
    QVERIFY(startDesktop(dlg).ok());
    dlg.actions().newNote->trigger();
    const QRect place = dlg.notes().last()->geometry();
    const NoteRect sent = {place.left(), place.top(), place.left() + 240, place.top() + 160};
    CNoteDlg* note = dlg.noteArrived(arriving(u"came"_s, sent));
    QVERIFY(note->isVisible());
    const QPoint shown = place.topLeft() + QPoint(kStep, kStep);
    QCOMPARE(note->geometry().topLeft(), shown);

    // Edited and saved: the text changes in the file, the place does not.
    QTest::keyClicks(note->editor(), u"lido"_s);
    QVERIFY(note->isChanged());
    dlg.SaveNotesNow();
    QCOMPARE(storedRect(note->FilePath), sent);

    // The user sizes it from the keyboard: from now on the file holds where it is.
    QTest::keyClick(note->editor(), Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(note->geometry().topLeft(), shown);
    dlg.SaveNotesNow();
    QCOMPARE(storedRect(note->FilePath), rectOf(note->geometry()));
    QCOMPARE(note->geometry().width(), 250);
}

// Closed by mistake, a new note made in its place, then brought back from the trash: it does
// not hide under the new one, and its file keeps the place it had.
void TestNoteCascade::restoredNoteStepsAside()
{
    DesktopFixture f;
    CQuillpostDlg dlg{NoteStore(f.folder), std::make_unique<FakeTray>()};
    dlg.setSaveDelay(10);
    QVERIFY(startDesktop(dlg).ok());
    CNoteDlg* closed = dlg.NewNote();
    const QRect place = closed->geometry();
    QTRY_VERIFY(!closed->FilePath.isEmpty());
    const QString name = QFileInfo(closed->FilePath).fileName();
    dlg.RemoveNote(closed);
    QTRY_VERIFY(QFileInfo::exists(f.env.programFolder() + u"Lixeira/"_s + name));
    CNoteDlg* fresh = dlg.NewNote();
    QCOMPARE(fresh->geometry().topLeft(), place.topLeft());

    QPointer<CNoteDlg> back;
    connect(&dlg, &CQuillpostDlg::noteRestored, this, [&back](CNoteDlg* note) { back = note; });
    dlg.restoreNote(name);
    QTRY_VERIFY(back);
    QVERIFY(back->isVisible());
    QCOMPARE(back->geometry(), place.translated(kStep, kStep));
    QCOMPARE(storedRect(back->FilePath), rectOf(place));
}

QTEST_MAIN(TestNoteCascade)
#include "TestNoteCascade.moc"
