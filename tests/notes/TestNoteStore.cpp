/*
 * Checks how notes are named, written, read and removed in a folder, using real files in a
 * temporary environment. NoteNumbers keeps the free numbers as ranges and maps file names to
 * numbers. NoteStore picks the notes folder from the stored PathNotes setting or a default, lists
 * the folder, hands out the lowest free number, and writes through platform::PendingFile so that a
 * failed or killed write leaves no partial note behind. Several tests read the folder back with
 * hidden files included, to show that no temporary file is left over.
 */
#include "notes/NoteCodec.h"
#include "notes/NoteNumbers.h"
#include "notes/NoteStore.h"
#include "platform/AtomicFile.h"
#include "platform/ReadOnlyFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTest>
#include <QThread>

#include <memory>

#include <csignal>

#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Every note gets the same tiny RTF body and no attachments, so the encoded files stay small and
// differ only in their titles.
NoteRecord titled(const QString& title)
{
    NoteRecord n;
    n.setTitleText(title);
    n.body = QByteArrayLiteral("{\\rtf1 x}");
    return n;
}

// GetNotesFolder reports its path with native separators, so expected folders are converted before
// they are compared.
QString nativeFolder(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

class TestNoteStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The free numbers, kept as ranges, after numbers are taken and freed in turn: each row is
    // a sequence of "+n" (taken) and "-n" (freed), and the lowest free number after each step.
    void freeNumbersFollowTakesAndFrees_data()
    {
        // Row i of "lowest" is the value of lowestFree after step i of "steps", so both lists
        // always have the same length.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("lowest");
        QTest::newRow("in order") << QStringList{u"+1"_s, u"+2"_s, u"+3"_s} << QList<int>{2, 3, 4};
        QTest::newRow("out of order leaves a gap")
            << QStringList{u"+2"_s, u"+1"_s, u"+3"_s} << QList<int>{1, 3, 4};
        // Trace: after +1 +2 +3 the lowest free number is 4; freeing 2 makes it 2; taking 2 again
        // brings it back to 4.
        QTest::newRow("freed number comes back first")
            << QStringList{u"+1"_s, u"+2"_s, u"+3"_s, u"-2"_s, u"+2"_s}
            << QList<int>{2, 3, 4, 2, 4};
        // After 1, 2 and 3 are freed one by one, the lowest stays 1, and 2 and 3 form one range
        // again, so taking 1 gives 2.
        QTest::newRow("freeing joins the ranges on both sides")
            << QStringList{u"+1"_s, u"+2"_s, u"+3"_s, u"-1"_s, u"-3"_s, u"-2"_s, u"+1"_s}
            << QList<int>{2, 3, 4, 1, 1, 1, 2};
        QTest::newRow("taking twice and freeing twice change nothing more")
            << QStringList{u"+5"_s, u"+5"_s, u"-5"_s, u"-5"_s, u"+1"_s}
            << QList<int>{1, 1, 1, 1, 2};
        // 0 and a number far above the range change nothing, so 1 stays the lowest until it is
        // taken.
        QTest::newRow("numbers out of range are ignored")
            << QStringList{u"+0"_s, u"-0"_s, u"+10000000"_s, u"+1"_s} << QList<int>{1, 1, 1, 2};
    }
    void freeNumbersFollowTakesAndFrees()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, lowest);
        TempEnvironment env;
        const QString folder = env.path() + u"/"_s;
        NoteNumbers numbers;
        QList<int> seen;
        for (const QString& step : steps) {
            // The sign is stripped before toInt, so "-0" gives 0 and "+10000000" gives 10000000;
            // the first character alone picks between taken and freed.
            const int n = step.mid(1).toInt();
            if (step.startsWith(u'+'))
                numbers.taken(folder, n);
            else
                numbers.freed(folder, n);
            // The lowest free number is recorded after every step, not only at the end, so a wrong
            // middle state also fails the row.
            seen << numbers.lowestFree(folder);
        }
        QCOMPARE(seen, lowest);
    }

    void numberOfName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        QTest::newRow("first") << u"Note0001.note"_s << 1;
        // Numbers of five digits or more are written without padding and are still read back.
        QTest::newRow("past 9999") << u"Note10000.note"_s << 10000;
        // Only "Note" plus at least four digits, with no extra leading zero, exact case and a
        // ".note" suffix, names a number; numberOf gives 0 for anything else, overflow included.
        QTest::newRow("not padded") << u"Note1.note"_s << 0;
        QTest::newRow("padded too far") << u"Note00001.note"_s << 0;
        QTest::newRow("zero") << u"Note0000.note"_s << 0;
        QTest::newRow("sign") << u"Note+001.note"_s << 0;
        QTest::newRow("other case") << u"note0001.note"_s << 0;
        QTest::newRow("other name") << u"mine.note"_s << 0;
        QTest::newRow("other suffix") << u"Note0001.note.tmp"_s << 0;
        QTest::newRow("huge") << u"Note99999999999.note"_s << 0;
    }
    void numberOfName()
    {
        QFETCH(QString, name);
        QFETCH(int, number);
        QCOMPARE(NoteNumbers::numberOf(name), number);
    }

    // A folder with many notes: the folder is listed once and new notes take the lowest free
    // numbers from what that listing found, a number freed by a closed note first; a file that
    // another writer put in the way meanwhile is skipped, never overwritten.
    void manyNotesNumbering()
    {
        TempEnvironment env;
        const QString folder = env.path() + u"/many/"_s;
        QVERIFY(QDir().mkpath(folder));
        // Leaves 1500 and 2999 as the only gaps below 3001; the files are empty because only their
        // names matter here.
        for (int n = 1; n <= 3000; ++n) {
            if (n != 1500 && n != 2999)
                QVERIFY(writeFile(folder + NoteStore::fileName(n), QByteArray()));
        }
        // Names that hold no number.
        QVERIFY(writeFile(folder + u"Note1.note"_s, QByteArray()));
        // "Note03001.note" is padded too far, so 3001 still counts as free.
        QVERIFY(writeFile(folder + u"Note03001.note"_s, QByteArray()));
        const NoteStore store(folder);
        const NoteStore copy = store; // shares what the first one learns
        // 1500 is the lowest gap that the single listing found.
        QCOMPARE(store.GetNewNoteFileName(), folder + u"Note1500.note"_s);
        QCOMPARE(store.SaveNote(titled(u"a"_s)).value(), folder + u"Note1500.note"_s);
        // Someone else takes the next free number.
        QVERIFY(writeFile(folder + u"Note2999.note"_s, QByteArrayLiteral("theirs")));
        // The listing said 2999 was free, but a file now holds that name, so the save skips it and
        // takes 3001, the next number after the listed 3000.
        QCOMPARE(copy.SaveNote(titled(u"b"_s)).value(), folder + u"Note3001.note"_s);
        QCOMPARE(readFile(folder + u"Note2999.note"_s), QByteArrayLiteral("theirs"));
        // Deleting Note0007 frees 7 in the state that store and copy share.
        QVERIFY(store.DeleteNote(folder + u"Note0007.note"_s).ok());
        QCOMPARE(store.GetNewNoteFileName(), folder + u"Note0007.note"_s);
        QCOMPARE(copy.SaveNote(titled(u"c"_s)).value(), folder + u"Note0007.note"_s);
        // The copy took 7 through the shared state, so store moves on to 3002 instead of handing
        // out 7 a second time.
        QCOMPARE(store.SaveNote(titled(u"d"_s)).value(), folder + u"Note3002.note"_s);
        QCOMPARE(store.LoadNote(folder + u"Note0007.note"_s)->titleText(), u"c"_s);
        // A name is not searched for from 1 again: a file removed behind the store's back is
        // not seen until the next start, when a new store lists the folder anew.
        QVERIFY(QFile::remove(folder + u"Note0009.note"_s));
        // 9 was freed outside the store and is not listed again, so the next save takes 3003.
        QCOMPARE(store.SaveNote(titled(u"e"_s)).value(), folder + u"Note3003.note"_s);
        // A new store lists the folder anew and finds 9 free.
        QCOMPARE(NoteStore(folder).GetNewNoteFileName(), folder + u"Note0009.note"_s);
    }

    // A write that fails (here: a file size limit, as a full disk) names the file it was to be,
    // the next free number for a new note, and says why; no temporary file is left.
    void failedWriteNamesItsFile()
    {
        TempEnvironment env;
        const QString folder = env.path() + u"/n/"_s;
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(folder + u"Note0001.note"_s, NoteCodec::encode(titled(u"1"_s))));
        QVERIFY(writeFile(folder + u"Note0002.note"_s, NoteCodec::encode(titled(u"2"_s))));
        const NoteStore store(folder);
        NoteRecord big = titled(u"big"_s);
        big.attachments = {CMemoryStream::fromBytes(QByteArray(200000, 'x'), u"x.bin"_s)};
        // Ignoring SIGXFSZ makes a write past the size limit fail with an error rather than end
        // the process.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
        rlimit small = old;
        // A soft limit of 4096 bytes is far below the 200000-byte attachment, so both saves must
        // fail.
        small.rlim_cur = 4096;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        const Result<QString> fresh = store.SaveNote(big);
        const Result<QString> existing = store.SaveNote(big, folder + u"Note0001.note"_s);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
        QVERIFY(!fresh.ok());
        // Note0001 and Note0002 exist, so a new note would have been Note0003; the first line of
        // the error names that native path and ends in a newline.
        QVERIFY2(fresh.error().startsWith(u"Erro criando arquivo de note "_s +
                                          QDir::toNativeSeparators(folder) + u"Note0003.note\n"_s),
                 qPrintable(fresh.error()));
        // section(u'\n', 1) keeps the text after the first newline, where the system's reason is
        // expected to mention that the file is too large.
        QVERIFY2(fresh.error().section(u'\n', 1).contains(u"large"_s, Qt::CaseInsensitive),
                 qPrintable(fresh.error()));
        QVERIFY(!existing.ok());
        // A failed save over a named file reports that file's name.
        QVERIFY(existing.error().contains(u"Note0001.note\n"_s));
        // The old file is whole and nothing else is left.
        QCOMPARE(NoteStore(folder).LoadNote(folder + u"Note0001.note"_s)->titleText(), u"1"_s);
        // Hidden files are listed too, so a temporary file left by either failed save would show
        // up here.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{u"Note0001.note"_s, u"Note0002.note"_s}));
    }
    void firstRunCreatesNotesFolder();
    void existingNotesFolderIsUsed();
    void notesNameTakenByFileFallsBackToProgramFolder();
    void storedFolderIsUsed();
    void storedFolderWithoutSeparator();
    void storedFolderThatVanishedIsReplaced();
    void numbersFillGaps();
    void numberingGoesPast9999();
    void existingFileWrittenBackUnderItsName();
    void loadOrderIsByName();
    void unreadableFileIsReportedAndKept();
    void deleteRemovesOnlyThatFile();
    void concurrentWritersNeverShareANumber();
    void leftoversOfAKillAreRemoved();
    void largeAttachmentsStayInTheFile_data();
    void largeAttachmentsStayInTheFile();
    void rewritingANoteCopiesItsAttachments_data();
    void rewritingANoteCopiesItsAttachments();
    void arrivedNoteTakesTheFirstFreeNumber();
};

void TestNoteStore::firstRunCreatesNotesFolder()
{
    TempEnvironment env;
    // The test expects the default Notes folder under the program folder to be created and stored
    // in the PathNotes setting.
    const QString folder = NoteStore().GetNotesFolder();
    QCOMPARE(folder, nativeFolder(env.programFolder() + u"Notes/"_s));
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(platform::Settings().string(u"PathNotes"_s).value_or(QString()), folder);
}

void TestNoteStore::existingNotesFolderIsUsed()
{
    TempEnvironment env;
    QVERIFY(QDir().mkpath(env.programFolder() + u"Notes"_s));
    QVERIFY(writeFile(env.programFolder() + u"Notes/Note0001.note"_s,
                      NoteCodec::encode(titled(u"old"_s))));
    NoteStore store;
    QCOMPARE(store.GetNotesFolder(), nativeFolder(env.programFolder() + u"Notes/"_s));
    QCOMPARE(store.noteFiles().size(), 1);
}

void TestNoteStore::notesNameTakenByFileFallsBackToProgramFolder()
{
    TempEnvironment env;
    // A plain file already called Notes blocks the default folder, so the program folder itself is
    // used and stored.
    QVERIFY(writeFile(env.programFolder() + u"Notes"_s, "not a folder"));
    QCOMPARE(NoteStore().GetNotesFolder(), nativeFolder(env.programFolder()));
    QCOMPARE(platform::Settings().string(u"PathNotes"_s).value_or(QString()),
             nativeFolder(env.programFolder()));
}

void TestNoteStore::storedFolderIsUsed()
{
    TempEnvironment env;
    const QString mine = env.path() + u"/mine/"_s;
    QVERIFY(QDir().mkpath(mine));
    QVERIFY(platform::Settings().setString(u"PathNotes"_s, mine));
    QCOMPARE(NoteStore().GetNotesFolder(), mine);
    // A stored folder that exists is used as it is, and the default folder is never created.
    QVERIFY(!QFileInfo::exists(env.programFolder() + u"Notes"_s));
}

void TestNoteStore::storedFolderWithoutSeparator()
{
    TempEnvironment env;
    // The stored path has no trailing separator; the store still has to join names with one.
    const QString mine = env.path() + u"/mine"_s;
    QVERIFY(QDir().mkpath(mine));
    QVERIFY(writeFile(mine + u"/a.note"_s, NoteCodec::encode(titled(u"a"_s))));
    QVERIFY(platform::Settings().setString(u"PathNotes"_s, mine));
    NoteStore store;
    // The folder's own notes are found and new files go inside it, not beside it.
    QCOMPARE(store.noteFiles(), QStringList{mine + QDir::separator() + u"a.note"_s});
    Result<QString> saved = store.SaveNote(titled(u"b"_s));
    QVERIFY(saved.ok());
    QCOMPARE(saved.value(), mine + QDir::separator() + u"Note0001.note"_s);
}

void TestNoteStore::storedFolderThatVanishedIsReplaced()
{
    TempEnvironment env;
    // The stored folder does not exist, so the default folder takes its place.
    QVERIFY(platform::Settings().setString(u"PathNotes"_s, env.path() + u"/gone/"_s));
    QCOMPARE(NoteStore().GetNotesFolder(), nativeFolder(env.programFolder() + u"Notes/"_s));
}

void TestNoteStore::numbersFillGaps()
{
    TempEnvironment env;
    NoteStore store;
    const QString folder = store.GetNotesFolder();
    QVERIFY(writeFile(folder + u"Note0001.note"_s, NoteCodec::encode(titled(u"1"_s))));
    QVERIFY(writeFile(folder + u"Note0003.note"_s, NoteCodec::encode(titled(u"3"_s))));
    // Note0001 and Note0003 exist, so 2 is the lowest gap.
    QCOMPARE(store.GetNewNoteFileName(), folder + u"Note0002.note"_s);
    Result<QString> first = store.SaveNote(titled(u"a"_s));
    Result<QString> second = store.SaveNote(titled(u"b"_s));
    QVERIFY(first.ok() && second.ok());
    QCOMPARE(first.value(), folder + u"Note0002.note"_s);
    // Once 2 is taken, 3 is already in use, so the next free number is 4.
    QCOMPARE(second.value(), folder + u"Note0004.note"_s);
    QCOMPARE(store.LoadNote(first.value())->titleText(), u"a"_s);
    QCOMPARE(store.LoadNote(folder + u"Note0003.note"_s)->titleText(), u"3"_s);
}

void TestNoteStore::numberingGoesPast9999()
{
    TempEnvironment env;
    NoteStore store(env.path() + u"/many"_s);
    QVERIFY(QDir().mkpath(env.path() + u"/many"_s));
    const QString folder = store.GetNotesFolder();
    // Files 1 through 9999 take every four-digit number, so the next name has five digits and no
    // padding.
    for (int n = 1; n <= 9999; ++n)
        QVERIFY(writeFile(folder + NoteStore::fileName(n), QByteArray()));
    QCOMPARE(store.GetNewNoteFileName(), folder + u"Note10000.note"_s);
    Result<QString> saved = store.SaveNote(titled(u"new"_s));
    QVERIFY(saved.ok());
    QCOMPARE(saved.value(), folder + u"Note10000.note"_s);
    // Filling all four-digit numbers leaves the existing files untouched.
    QCOMPARE(readFile(folder + u"Note9999.note"_s), QByteArray());
}

void TestNoteStore::existingFileWrittenBackUnderItsName()
{
    TempEnvironment env;
    NoteStore store;
    // A name outside the numbering is written back under that same name and no numbered file
    // appears.
    const QString mine = store.GetNotesFolder() + u"mine.note"_s;
    QVERIFY(writeFile(mine, NoteCodec::encode(titled(u"before"_s))));
    Result<NoteRecord> note = store.LoadNote(mine);
    QVERIFY(note.ok());
    note.value().setTitleText(u"after"_s);
    Result<QString> saved = store.SaveNote(note.value(), mine);
    QVERIFY(saved.ok());
    QCOMPARE(saved.value(), mine);
    QCOMPARE(store.noteFiles(), QStringList{mine});
    QCOMPARE(store.LoadNote(mine)->titleText(), u"after"_s);
}

void TestNoteStore::loadOrderIsByName()
{
    TempEnvironment env;
    NoteStore store;
    const QString folder = store.GetNotesFolder();
    // other.txt is not a note and must not be listed.
    for (const QString& name :
         {u"b.note"_s, u"Note0002.note"_s, u"a.note"_s, u"Note0001.note"_s, u"other.txt"_s})
        QVERIFY(writeFile(folder + name, NoteCodec::encode(titled(name))));
    QStringList names;
    for (const QString& path : store.noteFiles())
        names << QFileInfo(path).fileName();
    // Names are compared code point by code point: 'N' (0x4E) comes before 'a' (0x61), so numbered
    // notes come first.
    QCOMPARE(names,
             (QStringList{u"Note0001.note"_s, u"Note0002.note"_s, u"a.note"_s, u"b.note"_s}));
}

void TestNoteStore::unreadableFileIsReportedAndKept()
{
    TempEnvironment env;
    NoteStore store;
    const QString folder = store.GetNotesFolder();
    const QByteArray garbage("this is not a note");
    QVERIFY(writeFile(folder + u"Note0001.note"_s, garbage));
    // Garbage bytes make the load fail with an error that names the file.
    Result<NoteRecord> r = store.LoadNote(folder + u"Note0001.note"_s);
    QVERIFY(!r.ok());
    QVERIFY2(r.error().contains(u"Note0001.note"_s), qPrintable(r.error()));
    // Its name is never reused and its bytes stay.
    Result<QString> saved = store.SaveNote(titled(u"new"_s));
    QVERIFY(saved.ok());
    // Number 1 still counts as taken although its file cannot be read, so the new note gets 2.
    QCOMPARE(saved.value(), folder + u"Note0002.note"_s);
    QCOMPARE(readFile(folder + u"Note0001.note"_s), garbage);
}

void TestNoteStore::deleteRemovesOnlyThatFile()
{
    TempEnvironment env;
    NoteStore store;
    Result<QString> a = store.SaveNote(titled(u"a"_s));
    Result<QString> b = store.SaveNote(titled(u"b"_s));
    QVERIFY(a.ok() && b.ok());
    QVERIFY(store.DeleteNote(a.value()).ok());
    QCOMPARE(store.noteFiles(), QStringList{b.value()});
    // Deleting a file that is already gone, or an empty path, is not an error.
    QVERIFY(store.DeleteNote(a.value()).ok()); // already gone is fine
    QVERIFY(store.DeleteNote(QString()).ok());
}

void TestNoteStore::concurrentWritersNeverShareANumber()
{
    TempEnvironment env;
    const QString folder = NoteStore().GetNotesFolder();
    // Four threads each save 25 notes at once, each through its own NoteStore on the same folder.
    constexpr int kThreads = 4, kEach = 25;
    QList<QStringList> written(kThreads);
    QList<QThread*> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread appends only to its own entry of written, picked by t.
        threads << QThread::create([&written, folder, t] {
            NoteStore store(folder);
            for (int i = 0; i < kEach; ++i) {
                Result<QString> saved =
                    store.SaveNote(titled(QStringLiteral("%1-%2").arg(t).arg(i)));
                // A failed save is not recorded, so the size check below catches it.
                if (saved.ok())
                    written[t] << saved.value();
            }
        });
        threads.last()->start();
    }
    for (QThread* thread : threads) {
        // Each thread has up to 60 seconds to finish before the test fails.
        QVERIFY(thread->wait(60000));
        delete thread;
    }
    QSet<QString> names;
    for (int t = 0; t < kThreads; ++t) {
        QCOMPARE(written[t].size(), kEach);
        for (int i = 0; i < kEach; ++i) {
            // A name handed out twice shows up here as a duplicate.
            QVERIFY(!names.contains(written[t][i]));
            names.insert(written[t][i]);
            // Each file must still hold the title of the thread and step that wrote it, so no
            // writer replaced another one's note.
            QCOMPARE(NoteStore(folder).LoadNote(written[t][i])->titleText(),
                     QStringLiteral("%1-%2").arg(t).arg(i));
        }
    }
    // 4 × 25 = 100 files, one per save, with nothing extra left behind.
    QCOMPARE(NoteStore(folder).noteFiles().size(), kThreads * kEach);
}

// A writer killed half-way leaves a temporary file, or a second name of a note it had just
// named; both go at the next start. A live writer's file stays.
void TestNoteStore::leftoversOfAKillAreRemoved()
{
    TempEnvironment env;
    const NoteStore store;
    const QString folder = store.GetNotesFolder();
    // A temporary name that nobody holds locked: a leftover to be removed.
    QVERIFY(writeFile(folder + u".quillpost-Ab12Cd"_s, QByteArray(1000, 'x')));
    const Result<QString> note = store.SaveNote(titled(u"kept"_s));
    QVERIFY(note.ok());
    // A second hard link to the saved note, as a killed writer would leave it; removing it must
    // leave the note under its own name.
    QVERIFY(::link(QFile::encodeName(*note).constData(),
                   QFile::encodeName(folder + u".quillpost-Xy98Zw"_s).constData()) == 0);
    // Only names that fit the temporary pattern exactly are touched; this one and other.tmp stay.
    QVERIFY(writeFile(folder + u".quillpost-toolong1"_s, "not ours")); // another pattern
    QVERIFY(writeFile(folder + u"other.tmp"_s, "not ours"));
    // A writer that is still at work holds its file locked, named or not yet.
    QVERIFY(writeFile(folder + u".quillpost-Lk34Mn"_s, "being written"));
    QFile held(folder + u".quillpost-Lk34Mn"_s);
    QVERIFY(held.open(QIODevice::ReadOnly));
    // An exclusive flock marks this file as still being written, so it must be spared.
    QCOMPARE(::flock(held.handle(), LOCK_EX), 0);
    const QByteArray bytes = NoteCodec::encode(titled(u"live"_s));
    // A PendingFile that is still open stands for a live writer whose file has not been named yet.
    Result<std::unique_ptr<platform::PendingFile>> written =
        platform::PendingFile::write(folder, bytes);
    QVERIFY2(written.ok(), qPrintable(written.error()));
    std::unique_ptr<platform::PendingFile> live = std::move(written).value();

    // Only the two unlocked leftovers go: Ab12Cd and the hard link Xy98Zw.
    QCOMPARE(store.removeLeftovers(), 2);
    QStringList hidden = QDir(folder).entryList({u".quillpost-*"_s}, QDir::Files | QDir::Hidden);
    hidden.sort();
    QStringList spared{u".quillpost-Lk34Mn"_s, u".quillpost-toolong1"_s,
                       QFileInfo(live->fileName()).fileName()};
    spared.sort();
    QCOMPARE(hidden, spared);
    QVERIFY(QFileInfo::exists(folder + u"other.tmp"_s));
    // The note itself is whole, and now its only name.
    QCOMPARE(store.LoadNote(*note)->titleText(), u"kept"_s);
    // The size check shows that the note file was not cut when its extra name was removed.
    QCOMPARE(QFileInfo(*note).size(), qint64(NoteCodec::encode(titled(u"kept"_s)).size()));
    // The live writer finishes as if nothing happened.
    QVERIFY(live->replace(folder + u"Live.note"_s));
    QCOMPARE(store.LoadNote(folder + u"Live.note"_s)->titleText(), u"live"_s);
}

namespace {

// A note with one attachment of each kind: large (kept in the file) and small (read in).
NoteRecord withAttachments(qsizetype large)
{
    // One attachment of the given size, one small one of 1000 bytes, and one that is empty, all
    // with distinct patterns so a mix-up shows.
    NoteRecord n = titled(u"anexos"_s);
    n.attachments = {CMemoryStream::fromBytes(patternBytes(large, 1), u"grande.bin"_s),
                     CMemoryStream::fromBytes(patternBytes(1000, 2), u"pequeno.txt"_s),
                     CMemoryStream::fromBytes(QByteArray(), u"vazio"_s)};
    return n;
}

} // namespace

// Loading reads the header, title and body; a large attachment stays where it lies in the file
// and reads back, through its range, as the bytes that were saved.
void TestNoteStore::largeAttachmentsStayInTheFile_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("onDisk");
    // The bound is inclusive: an attachment of exactly kAttachmentInMemory bytes stays on disk,
    // and one byte fewer is read into memory.
    QTest::newRow("just below") << qsizetype(NoteStore::kAttachmentInMemory - 1) << false;
    QTest::newRow("at the bound") << qsizetype(NoteStore::kAttachmentInMemory) << true;
    // 5 << 20 is 5 MiB.
    QTest::newRow("several MiB") << qsizetype(5 << 20) << true;
}

void TestNoteStore::largeAttachmentsStayInTheFile()
{
    QFETCH(qsizetype, size);
    QFETCH(bool, onDisk);
    TempEnvironment env;
    const NoteStore store;
    const NoteRecord note = withAttachments(size);
    const Result<QString> path = store.SaveNote(note);
    QVERIFY2(path.ok(), qPrintable(path.error()));
    // What the store writes is exactly the codec's encoding of the note.
    QCOMPARE(readFile(*path), NoteCodec::encode(note));

    const Result<NoteRecord> loaded = store.LoadNote(*path);
    QVERIFY2(loaded.ok(), qPrintable(loaded.error()));
    QCOMPARE(loaded->attachments.size(), 3);
    const CMemoryStream& large = loaded->attachments[0];
    QCOMPARE(large.isOnDisk(), onDisk);
    QVERIFY(!loaded->attachments[1].isOnDisk());
    QCOMPARE(large.GetName(), u"grande.bin"_s);
    // The length is reported as quint32 even for attachments kept on disk.
    QCOMPARE(large.GetLength(), quint32(size));
    if (onDisk) {
        // The range is the attachment's place in the note file.
        QCOMPARE(large.file()->path(), *path);
        QByteArray tail(100, '\0');
        // Reads the last 100 bytes at offset size − 100 through the attachment's range.
        QVERIFY(large.readAt(quint32(size - 100), tail.data(), 100).ok());
        QCOMPARE(tail, patternBytes(size, 1).right(100));
    }
    // bytes() gives the whole content whether it is in memory or on disk.
    QVERIFY(large.bytes() == patternBytes(size, 1));
    QCOMPARE(loaded->attachments[1].bytes(), patternBytes(1000, 2));
}

// A loaded note written back (to its own file or to a new one) carries its attachments whole,
// even once the file they were read from has been replaced or removed.
void TestNoteStore::rewritingANoteCopiesItsAttachments_data()
{
    QTest::addColumn<bool>("overItself");
    QTest::newRow("over its own file") << true;
    QTest::newRow("to a new file, the old one removed") << false;
}

void TestNoteStore::rewritingANoteCopiesItsAttachments()
{
    QFETCH(bool, overItself);
    TempEnvironment env;
    const NoteStore store;
    // 3 MiB is far above the bound, so the loaded attachment stays on disk.
    const NoteRecord original = withAttachments(3 << 20);
    const Result<QString> first = store.SaveNote(original);
    QVERIFY(first.ok());
    const Result<NoteRecord> loaded = store.LoadNote(*first);
    QVERIFY(loaded.ok());
    NoteRecord edited = *loaded;
    QVERIFY(edited.attachments[0].isOnDisk());
    edited.setTitleText(u"editada"_s);

    // An empty path makes the store pick a new number instead of writing over the loaded file.
    const Result<QString> second = store.SaveNote(edited, overItself ? *first : QString());
    QVERIFY2(second.ok(), qPrintable(second.error()));
    if (!overItself) {
        QVERIFY(*second != *first);
        // The source file is removed only after the new one exists, so the copy cannot depend on
        // it.
        QVERIFY(store.DeleteNote(*first).ok());
    }
    NoteRecord expected = original;
    expected.setTitleText(u"editada"_s);
    // Apart from the new title, the result encodes as the original, so all three attachments were
    // copied whole.
    QVERIFY(readFile(*second) == NoteCodec::encode(expected));
    // The note in memory still reads its bytes from the file it came from.
    QVERIFY(edited.attachments[0].bytes() == patternBytes(3 << 20, 1));
}

// A note written as it arrived takes the first free number once flushed, and never a taken one.
void TestNoteStore::arrivedNoteTakesTheFirstFreeNumber()
{
    TempEnvironment env;
    const NoteStore store;
    const QString folder = store.GetNotesFolder();
    // The bytes are not a valid note, but the name still takes number 1.
    QVERIFY(writeFile(folder + u"Note0001.note"_s, "taken"));
    const QByteArray bytes = NoteCodec::encode(withAttachments(10000));
    // A file that arrives in pieces is created empty and filled by appends before it gets a name.
    Result<std::unique_ptr<platform::PendingFile>> created = platform::PendingFile::create(folder);
    QVERIFY2(created.ok(), qPrintable(created.error()));
    std::unique_ptr<platform::PendingFile> pending = std::move(created).value();
    QVERIFY(pending->append(bytes.left(100)));
    QVERIFY(pending->append(bytes.mid(100)));
    // claimNote gives the file the first free number, 2, and leaves Note0001 as it was.
    const Result<QString> path = store.claimNote(*pending);
    QVERIFY2(path.ok(), qPrintable(path.error()));
    QCOMPARE(*path, folder + u"Note0002.note"_s);
    QCOMPARE(readFile(*path), bytes);
    QCOMPARE(readFile(folder + u"Note0001.note"_s), QByteArrayLiteral("taken"));
    // Dropping the PendingFile after it was claimed leaves no temporary file behind.
    pending.reset();
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
             (QStringList{u"Note0001.note"_s, u"Note0002.note"_s}));
}

QTEST_GUILESS_MAIN(TestNoteStore)
#include "TestNoteStore.moc"
