#include "notes/NoteCodec.h"
#include "notes/SaveScheduler.h"
#include "notes/StorageWorker.h"

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A note as a window would be, without the window.
class FakeNote : public SavedNote
{
public:
    explicit FakeNote(const QString& title) { setTitle(title); }
    void setTitle(const QString& title) { m_record.setTitleText(title); }
    NoteRecord record() const override { return m_record; }
    QString savedPath() const override { return path; }
    quint64 attachmentsGeneration() const override { return generation; }
    void stored(const QString& where, const QList<CMemoryStream>&, quint64) override
    {
        path = where;
        ++writes;
        if (onStored)
            onStored();
    }
    std::function<void()> onStored;
    QString path;
    quint64 generation = 0;
    int writes = 0;

private:
    NoteRecord m_record;
};

QString titleIn(const QString& path)
{
    Result<NoteRecord> r = NoteCodec::decode(readFile(path));
    return r ? r->titleText() : u"<unreadable>"_s;
}

// Holds the storage thread in the next job it starts, until released.
class Hold
{
public:
    explicit Hold(StorageWorker& storage) : m_storage(storage)
    {
        storage.setJobHook([this](quint64) {
            if (!m_armed.exchange(false))
                return;
            m_entered.release();
            m_gate.acquire();
        });
    }
    ~Hold()
    {
        m_storage.setJobHook({});
        m_gate.release(16);
    }
    void arm() { m_armed = true; }
    bool held()
    {
        return QTest::qWaitFor([this] { return m_entered.tryAcquire(); }, 5000);
    }
    void release() { m_gate.release(); }

private:
    StorageWorker& m_storage;
    std::atomic<bool> m_armed{false};
    QSemaphore m_entered, m_gate;
};

} // namespace

class TestSaveScheduler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void changedNotesAreWrittenInOrder();
    void failedWriteBacksOffAndRecovers();
    void changeDuringWriteIsWrittenAfterIt();
    void adoptedWritesReachTheHook_data();
    void adoptedWritesReachTheHook();
    void removedNoteLosesItsFile();
    void failedRemovalIsSaid();
    void saveAllWritesEverythingEvenWhenTheThreadIsSlow();
    void failureAtTheEndIsKept();
    void closedNoteGoesToTheTrashAsLastSeen_data();
    void closedNoteGoesToTheTrashAsLastSeen();
    void closedDuringItsWriteTrashesWhatItWrote();
    void trashThatFailsKeepsTheNoteAndSaysSo();
};

void TestSaveScheduler::changedNotesAreWrittenInOrder()
{
    TempEnvironment env;
    const QString folder = env.path() + u"/notes/"_s;
    QVERIFY(QDir().mkpath(folder));
    StorageWorker storage{NoteStore(folder)};
    SaveScheduler saves(storage);
    saves.setSaveDelay(10);
    FakeNote first(u"first"_s), second(u"second"_s), third(u"third"_s);
    for (FakeNote* n : {&first, &second, &third})
        saves.add(n);
    // Changed in another order than they were made: they take numbers in the order made.
    saves.noteChanged(&third);
    saves.noteChanged(&first);
    saves.noteChanged(&second);
    QVERIFY(saves.hasPendingSaves());
    QTRY_VERIFY(!saves.hasPendingSaves());
    QCOMPARE(first.path, folder + u"Note0001.note"_s);
    QCOMPARE(second.path, folder + u"Note0002.note"_s);
    QCOMPARE(third.path, folder + u"Note0003.note"_s);
    QCOMPARE(titleIn(third.path), u"third"_s);
    // A later change goes to the same file.
    first.setTitle(u"first, edited"_s);
    saves.noteChanged(&first);
    QTRY_COMPARE(first.writes, 2);
    QCOMPARE(first.path, folder + u"Note0001.note"_s);
    QCOMPARE(titleIn(first.path), u"first, edited"_s);
    QVERIFY(saves.failures().isEmpty());
}

// While the folder refuses, the note is kept and tried again later and later, the failure said
// once; once the folder takes it, it is written and the delay is back to normal.
void TestSaveScheduler::failedWriteBacksOffAndRecovers()
{
    TempEnvironment env;
    const QString folder = env.path() + u"/notes"_s;
    QVERIFY(writeFile(folder, "a file where the folder should be"));
    StorageWorker storage{NoteStore(folder + u'/')};
    SaveScheduler saves(storage);
    saves.setSaveDelay(5);
    QSignalSpy failed(&saves, &SaveScheduler::saveFailed);
    FakeNote note(u"kept"_s);
    saves.add(&note);
    QCOMPARE(saves.retryDelay(), 5);
    saves.noteChanged(&note);
    QTRY_VERIFY(saves.retryDelay() >= 20); // two rounds failed: 5 << 2
    QCOMPARE(failed.size(), 1);            // the same cause is said once
    QCOMPARE(failed.at(0).at(0).value<SavedNote*>(), static_cast<SavedNote*>(&note));
    QVERIFY(failed.at(0).at(1).toString().startsWith(u"Erro criando arquivo de note "_s));
    QVERIFY(saves.failures().contains(&note));
    QVERIFY(saves.hasPendingSaves()); // nothing was dropped
    QCOMPARE(note.writes, 0);

    QVERIFY(QFile::remove(folder));
    QVERIFY(QDir().mkpath(folder));
    QTRY_VERIFY_WITH_TIMEOUT(note.writes == 1, 15000);
    QTRY_VERIFY(!saves.hasPendingSaves());
    QCOMPARE(note.path, folder + u"/Note0001.note"_s);
    QVERIFY(saves.failures().isEmpty());
    QCOMPARE(saves.retryDelay(), 5);
}

void TestSaveScheduler::changeDuringWriteIsWrittenAfterIt()
{
    TempEnvironment env;
    const QString folder = env.path() + u"/notes/"_s;
    QVERIFY(QDir().mkpath(folder));
    StorageWorker storage{NoteStore(folder)};
    Hold hold(storage);
    SaveScheduler saves(storage);
    saves.setSaveDelay(5);
    FakeNote note(u"one"_s);
    saves.add(&note);
    hold.arm();
    saves.noteChanged(&note);
    QVERIFY(hold.held());
    QVERIFY(saves.isWriting(&note));
    note.setTitle(u"two"_s);
    saves.noteChanged(&note);
    // One write per note at a time: the change waits, a new note claims one number only.
    saves.saveChanged();
    QVERIFY(saves.isWriting(&note));
    QCOMPARE(note.writes, 0);
    hold.release();
    QTRY_COMPARE(note.writes, 2);
    QTRY_VERIFY(!saves.hasPendingSaves());
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{u"Note0001.note"_s});
    QCOMPARE(titleIn(note.path), u"two"_s);
}

void TestSaveScheduler::adoptedWritesReachTheHook_data()
{
    QTest::addColumn<bool>("discarded");
    QTest::newRow("stored") << false;
    QTest::newRow("discarded while stored") << true;
}

// A write another queued (a received note being stored) ends in the hook, which confirms the
// delivery: stored, or discarded by the user, which counts as reaching them.
void TestSaveScheduler::adoptedWritesReachTheHook()
{
    QFETCH(bool, discarded);
    TempEnvironment env;
    const QString folder = env.path() + u"/notes/"_s;
    QVERIFY(QDir().mkpath(folder));
    StorageWorker storage{NoteStore(folder)};
    Hold hold(storage);
    SaveScheduler saves(storage);
    QList<StorageWorker::Outcome> seen;
    saves.setOutcomeHook([&seen](const StorageWorker::Outcome& o) { seen << o; });
    FakeNote note(u"arrived"_s);
    saves.add(&note);
    hold.arm();
    const quint64 job = storage.writeNote(note.record(), QString());
    saves.adoptWrite(&note, job);
    QVERIFY(hold.held());
    if (discarded)
        saves.remove(&note);
    hold.release();
    QTRY_VERIFY(!seen.isEmpty());
    QTRY_VERIFY(storage.isIdle());
    saves.collect();
    QCOMPARE(seen.first().job, job);
    QCOMPARE(seen.first().ok || seen.first().discarded, true);
    QCOMPARE(seen.first().discarded, discarded);
    QCOMPARE(note.writes, discarded ? 0 : 1);
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), discarded ? 0 : 1);
    QVERIFY(!saves.hasPendingSaves());
}

void TestSaveScheduler::removedNoteLosesItsFile()
{
    TempEnvironment env;
    const QString folder = env.path() + u"/notes/"_s;
    QVERIFY(QDir().mkpath(folder));
    StorageWorker storage{NoteStore(folder)};
    SaveScheduler saves(storage);
    saves.setSaveDelay(5);
    FakeNote note(u"gone"_s);
    saves.add(&note);
    saves.noteChanged(&note);
    QTRY_COMPARE(note.writes, 1);
    QVERIFY(QFile::exists(note.path));
    note.setTitle(u"changed, then closed"_s);
    saves.noteChanged(&note);
    saves.remove(&note); // before the timer: it is not written again, and its file goes
    QTRY_VERIFY(!QFile::exists(note.path));
    QTRY_VERIFY(storage.isIdle());
    QCOMPARE(note.writes, 1);
    QVERIFY(!saves.hasPendingSaves());
}

void TestSaveScheduler::failedRemovalIsSaid()
{
    TempEnvironment env;
    const QString folder = env.path() + u"/notes/"_s;
    QVERIFY(QDir().mkpath(folder));
    StorageWorker storage{NoteStore(folder)};
    SaveScheduler saves(storage);
    QSignalSpy removeFailed(&saves, &SaveScheduler::removeFailed);
    FakeNote note(u"x"_s);
    // A folder with something in it stands where its file is: not even root removes it.
    note.path = folder + u"Note0001.note"_s;
    QVERIFY(QDir().mkpath(note.path) && writeFile(note.path + u"/inside"_s, "x"));
    saves.add(&note);
    saves.remove(&note);
    QTRY_COMPARE(removeFailed.size(), 1);
    QCOMPARE(removeFailed.at(0).at(0).toString(),
             u"Erro apagando arquivo de note "_s + QDir::toNativeSeparators(note.path));
}

// The end of the run writes every changed or never written note; a thread too slow to wait
// for has what it has not begun done on this thread, and the write it holds waited for.
void TestSaveScheduler::saveAllWritesEverythingEvenWhenTheThreadIsSlow()
{
    TempEnvironment env;
    const QString folder = env.path() + u"/notes/"_s;
    QVERIFY(QDir().mkpath(folder));
    StorageWorker storage{NoteStore(folder)};
    Hold hold(storage);
    SaveScheduler saves(storage);
    saves.setSaveDelay(60000);
    saves.setDrainTimeout(50);
    FakeNote held(u"held"_s), fresh(u"fresh"_s), unchanged(u"unchanged"_s);
    unchanged.path = folder + u"kept.note"_s;
    QVERIFY(writeFile(unchanged.path, "its own bytes"));
    for (FakeNote* n : {&held, &fresh, &unchanged})
        saves.add(n);
    hold.arm();
    saves.writeNow(&held);
    QVERIFY(hold.held());
    // Released only once the drain has given up waiting and written the rest itself.
    fresh.onStored = [&hold, &held] {
        QCOMPARE(held.writes, 0);
        hold.release();
    };
    saves.saveAll();
    QCOMPARE(held.writes, 1);
    QCOMPARE(fresh.writes, 1);
    QCOMPARE(unchanged.writes, 0);
    QCOMPARE(readFile(unchanged.path), QByteArray("its own bytes"));
    QCOMPARE(titleIn(held.path), u"held"_s);
    QCOMPARE(titleIn(fresh.path), u"fresh"_s);
    QVERIFY(!saves.hasPendingSaves());
}

void TestSaveScheduler::failureAtTheEndIsKept()
{
    TempEnvironment env;
    const QString folder = env.path() + u"/notes"_s;
    QVERIFY(writeFile(folder, "not a folder"));
    StorageWorker storage{NoteStore(folder + u'/')};
    SaveScheduler saves(storage);
    QSignalSpy failed(&saves, &SaveScheduler::saveFailed);
    FakeNote note(u"lost"_s);
    saves.add(&note);
    saves.noteChanged(&note);
    saves.saveAll();
    // Not tried again: the run is ending; the report at the end names it.
    QVERIFY(!saves.hasPendingSaves());
    QVERIFY(saves.failures().value(&note).startsWith(u"Erro criando arquivo de note "_s));
    QVERIFY(failed.isEmpty());
}

void TestSaveScheduler::closedNoteGoesToTheTrashAsLastSeen_data()
{
    QTest::addColumn<bool>("writtenBefore");
    QTest::addColumn<bool>("changedSince");
    QTest::newRow("written, unchanged") << true << false;
    QTest::newRow("written, changed since") << true << true;
    QTest::newRow("never written") << false << true;
}

// Whatever state the note is in when it is closed, the trash gets it as the user last saw it,
// and the notes folder keeps nothing of it.
void TestSaveScheduler::closedNoteGoesToTheTrashAsLastSeen()
{
    QFETCH(bool, writtenBefore);
    QFETCH(bool, changedSince);
    TempEnvironment env;
    const QString folder = env.path() + u"/notes/"_s;
    const QString trashFolder = env.path() + u"/trash/"_s;
    QVERIFY(QDir().mkpath(folder));
    const NoteStore store(folder);
    StorageWorker storage(store, NoteTrash(store, trashFolder));
    SaveScheduler saves(storage);
    saves.setSaveDelay(60000);
    QSignalSpy removeFailed(&saves, &SaveScheduler::removeFailed);
    FakeNote note(u"as written"_s);
    saves.add(&note);
    if (writtenBefore) {
        saves.writeNow(&note);
        QTRY_COMPARE(note.writes, 1);
    }
    if (changedSince) {
        note.setTitle(u"as last seen"_s);
        saves.noteChanged(&note);
    }
    saves.trash(&note);
    QTRY_VERIFY(storage.isIdle());
    saves.collect();
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    const QStringList trashed = QDir(trashFolder).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(trashed, QStringList{u"Note0001.note"_s});
    QCOMPARE(titleIn(trashFolder + trashed.first()),
             changedSince ? u"as last seen"_s : u"as written"_s);
    QVERIFY(removeFailed.isEmpty());
    QVERIFY(!saves.hasPendingSaves());
}

// A new note closed while its first write is under way: the file that write makes is the one
// that goes to the trash, with the last change in it.
void TestSaveScheduler::closedDuringItsWriteTrashesWhatItWrote()
{
    TempEnvironment env;
    const QString folder = env.path() + u"/notes/"_s;
    const QString trashFolder = env.path() + u"/trash/"_s;
    QVERIFY(QDir().mkpath(folder));
    const NoteStore store(folder);
    StorageWorker storage(store, NoteTrash(store, trashFolder));
    Hold hold(storage);
    SaveScheduler saves(storage);
    saves.setSaveDelay(60000);
    FakeNote note(u"first write"_s), other(u"other"_s);
    saves.add(&note);
    saves.add(&other);
    hold.arm();
    saves.writeNow(&note);
    QVERIFY(hold.held());
    note.setTitle(u"changed during it"_s);
    saves.noteChanged(&note);
    saves.trash(&note);
    saves.writeNow(&other); // written after the move: it never meets the closed note's file
    hold.release();
    QTRY_VERIFY(storage.isIdle());
    saves.collect();
    QCOMPARE(note.writes, 0); // the window is gone: nothing reaches it
    QCOMPARE(other.writes, 1);
    // The number the closed note left is free again.
    QCOMPARE(other.path, folder + u"Note0001.note"_s);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"Note0001.note"_s});
    QCOMPARE(titleIn(folder + u"Note0001.note"_s), u"other"_s);
    QCOMPARE(QDir(trashFolder).entryList(QDir::Files | QDir::Hidden),
             QStringList{u"Note0001.note"_s});
    QCOMPARE(titleIn(trashFolder + u"Note0001.note"_s), u"changed during it"_s);
}

void TestSaveScheduler::trashThatFailsKeepsTheNoteAndSaysSo()
{
    TempEnvironment env;
    const QString folder = env.path() + u"/notes/"_s;
    const QString trashFolder = env.path() + u"/trash"_s;
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(trashFolder, "a file where the trash should be"));
    const NoteStore store(folder);
    StorageWorker storage(store, NoteTrash(store, trashFolder));
    SaveScheduler saves(storage);
    QSignalSpy removeFailed(&saves, &SaveScheduler::removeFailed);
    FakeNote note(u"kept"_s);
    saves.add(&note);
    saves.writeNow(&note);
    QTRY_COMPARE(note.writes, 1);
    const QByteArray bytes = readFile(note.path);
    saves.trash(&note);
    QTRY_COMPARE(removeFailed.size(), 1);
    const QString error = removeFailed.at(0).at(0).toString();
    QVERIFY2(error.contains(u"não pôde ir para a lixeira e ficou onde estava"_s),
             qPrintable(error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(note.path)), qPrintable(error));
    QCOMPARE(readFile(note.path), bytes);
}

QTEST_GUILESS_MAIN(TestSaveScheduler)
#include "TestSaveScheduler.moc"
