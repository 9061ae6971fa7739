/*
 * Tests NoteTrash, which moves note files between a NoteStore's folder and a trash folder, and
 * also platform::moveFile. Most tests build a Folders fixture holding a temporary environment, a
 * notes folder and a trash folder. They save notes through NoteStore::SaveNote or write encoded
 * notes straight into a folder, and they set modification times with setAge to give a file its age
 * in the trash. The checks cover name clashes in both directions, failed moves that leave the note
 * in place, expiry by age, refusal of names that are not trash notes, sharing Note numbers with
 * the store, the summary list, the folder taken from the settings, and moves across file systems.
 */
#include "notes/NoteCodec.h"
#include "notes/NoteStore.h"
#include "notes/NoteTrash.h"
#include "platform/FileMove.h"
#include "platform/Settings.h"

#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Only the title and window rectangle are set; the body and attachments keep their defaults.
NoteRecord titled(const QString& title)
{
    NoteRecord note;
    note.setTitleText(title);
    note.windowRect = {120, 80, 420, 330};
    return note;
}

// Gives a placeholder text instead of a title when the file does not decode, so a failed
// comparison shows which file was not a note.
QString titleIn(const QString& path)
{
    Result<NoteRecord> r = NoteCodec::decode(readFile(path));
    return r ? r->titleText() : u"<unreadable>"_s;
}

// The file is opened first because QFileDevice::setFileTime works on an open file; the result is
// false if either step fails.
bool setAge(const QString& path, const QDateTime& modified)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(modified, QFileDevice::FileModificationTime);
}

// Lists files only, hidden ones included, sorted by name, so comparisons with a QStringList do not
// depend on directory order.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A notes folder and a trash of one test's own.
struct Folders
{
    // Members initialize in declaration order, so env exists before its path is used for the
    // folders, and the store exists before the trash that refers to it. Only the notes folder is
    // made here; tests that write into the trash first call trash.folder().
    Folders()
        : notes(env.path() + u"/notes/"_s), trashFolder(env.path() + u"/trash/"_s), store(notes),
          trash(store, trashFolder)
    {
        QDir().mkpath(notes);
    }
    // Must stay the first member, since every other member's initializer uses its path.
    TempEnvironment env;
    QString notes;
    QString trashFolder;
    NoteStore store;
    NoteTrash trash;
};

} // namespace

class TestNoteTrash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closedNoteMovesWholeWithItsAttachments();
    void clashesInTheTrashOverwriteNothing_data();
    void clashesInTheTrashOverwriteNothing();
    void failedMoveKeepsTheNote_data();
    void failedMoveKeepsTheNote();
    void oldNotesGoAtStart_data();
    void oldNotesGoAtStart();
    void restoreTakesItsNameOrAFreeNumber_data();
    void restoreTakesItsNameOrAFreeNumber();
    void restoreRefusesWhatIsNotInTheTrash_data();
    void restoreRefusesWhatIsNotInTheTrash();
    void restoredNumberIsNotGivenTwice();
    void entriesNewestFirstWithTheirSummary();
    void folderFromTheSettings();
    void moveAcrossFileSystemsLeavesOneCopy();
};

// The file goes whole (attachments are inside it), is gone from the notes folder, and its
// time in the trash starts at the move, whatever age it had among the notes.
void TestNoteTrash::closedNoteMovesWholeWithItsAttachments()
{
    Folders f;
    NoteRecord note = titled(u"with files"_s);
    note.attachments = {CMemoryStream::fromBytes(patternBytes(300 * 1024, 7), u"big.bin"_s),
                        CMemoryStream::fromBytes(patternBytes(900, 8), u"small.txt"_s)};
    const Result<QString> saved = f.store.SaveNote(note);
    QVERIFY2(saved, qPrintable(saved.error()));
    const QByteArray bytes = readFile(saved.value());
    // Ages the saved note 90 days, so the check after the move shows that the trash does not keep
    // that time.
    QVERIFY(setAge(saved.value(), QDateTime::currentDateTimeUtc().addDays(-90)));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);

    const Result<QString> moved = f.trash.moveIn(saved.value());
    QVERIFY2(moved, qPrintable(moved.error()));
    // The note keeps its own file name in the trash.
    QCOMPARE(moved.value(), f.trashFolder + u"Note0001.note"_s);
    QVERIFY(!QFile::exists(saved.value()));
    QCOMPARE(readFile(moved.value()), bytes);
    // The moved file's modification time must be no more than two seconds before the move.
    QVERIFY(QFileInfo(moved.value()).lastModified() >= before);
    QCOMPARE(filesIn(f.notes), QStringList());

    // Brought back: the same note, attachments included, at its place.
    const Result<NoteTrash::Restored> back = f.trash.bringBack(u"Note0001.note"_s);
    QVERIFY2(back, qPrintable(back.error()));
    QCOMPARE(back->path, f.notes + u"Note0001.note"_s);
    QCOMPARE(readFile(back->path), bytes);
    // 120 and 330 are the left and bottom set by titled().
    QCOMPARE(back->note.windowRect.left, 120);
    QCOMPARE(back->note.windowRect.bottom, 330);
    QCOMPARE(back->note.attachments.size(), 2);
    QCOMPARE(back->note.attachments[0].GetName(), u"big.bin"_s);
    QCOMPARE(back->note.attachments[0].bytes(), patternBytes(300 * 1024, 7));
    QCOMPARE(back->note.attachments[1].bytes(), patternBytes(900, 8));
    QCOMPARE(filesIn(f.trashFolder), QStringList());
}

void TestNoteTrash::clashesInTheTrashOverwriteNothing_data()
{
    QTest::addColumn<QString>("stem");
    QTest::newRow("plain") << u"mine"_s;
    // A file name is the user's text: placeholders in it stay as they are.
    QTest::newRow("percent signs") << u"50%2 %1"_s;
}

void TestNoteTrash::clashesInTheTrashOverwriteNothing()
{
    QFETCH(QString, stem);
    // The stem "50%2 %1" keeps its percent signs literally in every name built from it, clash
    // suffixes included.
    const auto named = [&](const QString& suffix) { return stem + suffix + u".note"_s; };
    Folders f;
    QStringList moved;
    // Each of three notes is saved under the same file name and moved in, so the second and third
    // clash with what is already in the trash.
    for (const QString& title : {u"first"_s, u"second"_s, u"third"_s}) {
        const Result<QString> saved = f.store.SaveNote(titled(title), f.notes + named({}));
        QVERIFY(saved);
        const Result<QString> in = f.trash.moveIn(saved.value());
        QVERIFY2(in, qPrintable(in.error()));
        moved << QFileInfo(in.value()).fileName();
    }
    QCOMPARE(moved, (QStringList{named({}), named(u" (2)"_s), named(u" (3)"_s)}));
    QCOMPARE(titleIn(f.trashFolder + named({})), u"first"_s);
    QCOMPARE(titleIn(f.trashFolder + named(u" (2)"_s)), u"second"_s);
    QCOMPARE(titleIn(f.trashFolder + named(u" (3)"_s)), u"third"_s);

    // Each comes back under the name it had, while that is free; then under a number.
    QCOMPARE(f.trash.restore(named(u" (2)"_s)).value(), f.notes + named({}));
    QCOMPARE(f.trash.restore(named(u" (3)"_s)).value(), f.notes + u"Note0001.note"_s);
    QCOMPARE(titleIn(f.notes + named({})), u"second"_s);
    QCOMPARE(titleIn(f.notes + u"Note0001.note"_s), u"third"_s);
    // Only the first note, never restored, is left in the trash.
    QCOMPARE(filesIn(f.trashFolder), QStringList{named({})});
}

void TestNoteTrash::failedMoveKeepsTheNote_data()
{
    QTest::addColumn<QString>("blocker");
    // The trash's place is taken by a file: no folder can be made there.
    QTest::newRow("trash is a file") << u"trash"_s;
    // The file to move is not there (another program removed it): nothing else changes.
    QTest::newRow("note vanished") << u"gone"_s;
}

void TestNoteTrash::failedMoveKeepsTheNote()
{
    QFETCH(QString, blocker);
    Folders f;
    const Result<QString> saved = f.store.SaveNote(titled(u"kept"_s));
    QVERIFY(saved);
    const QByteArray bytes = readFile(saved.value());
    QString path = saved.value();
    if (blocker == "trash"_L1)
        QVERIFY(writeFile(f.env.path() + u"/trash"_s, "not a folder"));
    else
        path = f.notes + u"Note0009.note"_s;
    const Result<QString> moved = f.trash.moveIn(path);
    QVERIFY(!moved);
    // The error names the path in native separators.
    QVERIFY2(moved.error().contains(QDir::toNativeSeparators(path)), qPrintable(moved.error()));
    QVERIFY(moved.error().contains(u"não pôde ir para a lixeira"_s));
    // Still where it was, byte for byte, and nowhere else.
    QCOMPARE(readFile(saved.value()), bytes);
    QCOMPARE(filesIn(f.notes), QStringList{u"Note0001.note"_s});
    // When the trash path is a plain file, there is no trash folder to list.
    if (blocker != "trash"_L1)
        QCOMPARE(filesIn(f.trashFolder), QStringList());
}

void TestNoteTrash::oldNotesGoAtStart_data()
{
    QTest::addColumn<qint64>("ageSeconds");
    QTest::addColumn<bool>("kept");
    // 86400 seconds. The rows surround 30 days: a minute short of it is kept, an hour past it is
    // removed; exactly 30 days is not tried.
    constexpr qint64 day = 24 * 3600;
    QTest::newRow("just closed") << qint64(0) << true;
    QTest::newRow("29 days") << 29 * day << true;
    QTest::newRow("a minute short of 30 days") << 30 * day - 60 << true;
    QTest::newRow("30 days and an hour") << 30 * day + 3600 << false;
    QTest::newRow("a year") << 365 * day << false;
}

void TestNoteTrash::oldNotesGoAtStart()
{
    QFETCH(qint64, ageSeconds);
    QFETCH(bool, kept);
    Folders f;
    // folder() must succeed before files are written into the trash folder.
    QVERIFY(f.trash.folder());
    const QString old = f.trashFolder + u"old.note"_s;
    const QString fresh = f.trashFolder + u"fresh.note"_s;
    QVERIFY(writeFile(old, NoteCodec::encode(titled(u"old"_s))));
    QVERIFY(writeFile(fresh, NoteCodec::encode(titled(u"fresh"_s))));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVERIFY(setAge(old, now.addSecs(-ageSeconds)));
    // What is not a note is not the trash's to remove; a note file among the notes never.
    QVERIFY(writeFile(f.trashFolder + u"readme.txt"_s, "x"));
    QVERIFY(setAge(f.trashFolder + u"readme.txt"_s, now.addDays(-400)));
    QVERIFY(f.store.SaveNote(titled(u"live"_s)));
    QVERIFY(setAge(f.notes + u"Note0001.note"_s, now.addDays(-400)));

    // removeExpired returns how many notes it removed. Only old.note can go: readme.txt is not a
    // note, and the 400-day-old live note is in the notes folder.
    QCOMPARE(f.trash.removeExpired(now), kept ? 0 : 1);
    QCOMPARE(QFile::exists(old), kept);
    QVERIFY(QFile::exists(fresh));
    QVERIFY(QFile::exists(f.trashFolder + u"readme.txt"_s));
    QVERIFY(QFile::exists(f.notes + u"Note0001.note"_s));
}

void TestNoteTrash::restoreTakesItsNameOrAFreeNumber_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("inNotes"); // files already among the notes
    QTest::addColumn<QString>("expected");
    // A note comes back under its own name if that is free; otherwise it takes the lowest free
    // Note number from 0001 upward. A " (2)" clash suffix is dropped when the plain name is free.
    QTest::newRow("own name free") << u"Note0004.note"_s << QStringList() << u"Note0004.note"_s;
    QTest::newRow("own name taken")
        << u"Note0004.note"_s << QStringList{u"Note0004.note"_s} << u"Note0001.note"_s;
    // Note0001 and Note0002 are both taken, so the first free number is 3.
    QTest::newRow("taken, low numbers taken too")
        << u"Note0002.note"_s << QStringList{u"Note0001.note"_s, u"Note0002.note"_s}
        << u"Note0003.note"_s;
    QTest::newRow("a name of its own") << u"ideias.note"_s << QStringList() << u"ideias.note"_s;
    QTest::newRow("renamed by a clash")
        << u"ideias (2).note"_s << QStringList() << u"ideias.note"_s;
    QTest::newRow("renamed by a clash, name taken")
        << u"ideias (2).note"_s << QStringList{u"ideias.note"_s} << u"Note0001.note"_s;
}

void TestNoteTrash::restoreTakesItsNameOrAFreeNumber()
{
    QFETCH(QString, name);
    QFETCH(QStringList, inNotes);
    QFETCH(QString, expected);
    Folders f;
    QVERIFY(f.trash.folder());
    const QByteArray bytes = NoteCodec::encode(titled(u"back"_s));
    QVERIFY(writeFile(f.trashFolder + name, bytes));
    for (const QString& other : inNotes)
        QVERIFY(writeFile(f.notes + other, NoteCodec::encode(titled(u"other"_s))));

    const Result<QString> restored = f.trash.restore(name);
    QVERIFY2(restored, qPrintable(restored.error()));
    QCOMPARE(restored.value(), f.notes + expected);
    QCOMPARE(readFile(restored.value()), bytes);
    QVERIFY(!QFile::exists(f.trashFolder + name));
    // Notes already in the folder keep their contents; nothing was overwritten.
    for (const QString& other : inNotes)
        QCOMPARE(titleIn(f.notes + other), u"other"_s);
}

void TestNoteTrash::restoreRefusesWhatIsNotInTheTrash_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    // A missing name and a folder called folder.note both give the not-in-trash error. An empty
    // name, a relative path, "..", and a file that is not a .note all give the not-a-trash-note
    // error.
    QTest::newRow("not there") << u"Note0002.note"_s << u"não está na lixeira"_s;
    QTest::newRow("empty") << QString() << u"não é o nome de uma nota da lixeira"_s;
    QTest::newRow("a path") << u"../notes/Note0001.note"_s
                            << u"não é o nome de uma nota da lixeira"_s;
    QTest::newRow("parent") << u".."_s << u"não é o nome de uma nota da lixeira"_s;
    QTest::newRow("not a note") << u"readme.txt"_s << u"não é o nome de uma nota da lixeira"_s;
    QTest::newRow("a folder") << u"folder.note"_s << u"não está na lixeira"_s;
}

void TestNoteTrash::restoreRefusesWhatIsNotInTheTrash()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    Folders f;
    QVERIFY(f.trash.folder());
    // The trash's Note0001.note has the same name as the live note saved below, so a wrong restore
    // would clash with it.
    QVERIFY(writeFile(f.trashFolder + u"Note0001.note"_s, NoteCodec::encode(titled(u"a"_s))));
    QVERIFY(writeFile(f.trashFolder + u"readme.txt"_s, "x"));
    QVERIFY(QDir().mkpath(f.trashFolder + u"folder.note"_s));
    QVERIFY(f.store.SaveNote(titled(u"live"_s)));
    const QByteArray live = readFile(f.notes + u"Note0001.note"_s);

    const Result<QString> restored = f.trash.restore(name);
    QVERIFY(!restored);
    QVERIFY2(restored.error().contains(error), qPrintable(restored.error()));
    // Nothing moved either way.
    QCOMPARE(filesIn(f.notes), QStringList{u"Note0001.note"_s});
    QCOMPARE(readFile(f.notes + u"Note0001.note"_s), live);
    QVERIFY(QFile::exists(f.trashFolder + u"Note0001.note"_s));
}

// A restored note's number is taken for the notes made after it, and a note moved to the
// trash frees its number.
void TestNoteTrash::restoredNumberIsNotGivenTwice()
{
    Folders f;
    // Saves take numbers 1 and 2. Moving Note0001 out frees 1 for the next new name, and restoring
    // it takes 1 again, so the next new name is 3.
    QCOMPARE(f.store.SaveNote(titled(u"one"_s)).value(), f.notes + u"Note0001.note"_s);
    QCOMPARE(f.store.SaveNote(titled(u"two"_s)).value(), f.notes + u"Note0002.note"_s);
    QVERIFY(f.trash.moveIn(f.notes + u"Note0001.note"_s));
    QCOMPARE(f.store.GetNewNoteFileName(), f.notes + u"Note0001.note"_s);
    QCOMPARE(f.trash.restore(u"Note0001.note"_s).value(), f.notes + u"Note0001.note"_s);
    QCOMPARE(f.store.GetNewNoteFileName(), f.notes + u"Note0003.note"_s);
    QCOMPARE(f.store.SaveNote(titled(u"three"_s)).value(), f.notes + u"Note0003.note"_s);
    // The restored file is still the first note, not the third.
    QCOMPARE(titleIn(f.notes + u"Note0001.note"_s), u"one"_s);
}

void TestNoteTrash::entriesNewestFirstWithTheirSummary()
{
    Folders f;
    QVERIFY(f.trash.folder());
    NoteRecord older = titled(u"older"_s);
    older.body = "{\\rtf1 first line\\par second line}";
    older.attachments = {CMemoryStream::fromBytes("abc", u"a.txt"_s)};
    QVERIFY(writeFile(f.trashFolder + u"b.note"_s, NoteCodec::encode(older)));
    QVERIFY(writeFile(f.trashFolder + u"a.note"_s, NoteCodec::encode(titled(u"newer"_s))));
    QVERIFY(writeFile(f.trashFolder + u"broken.note"_s, "not a note"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Discard times come from modification times: a.note 1 day, broken.note 2 days, b.note 3 days,
    // which is the expected newest-first order.
    QVERIFY(setAge(f.trashFolder + u"b.note"_s, now.addDays(-3)));
    QVERIFY(setAge(f.trashFolder + u"a.note"_s, now.addDays(-1)));
    QVERIFY(setAge(f.trashFolder + u"broken.note"_s, now.addDays(-2)));

    const QList<NoteTrash::Summary> list = f.trash.summaries();
    QCOMPARE(list.size(), 3);
    QCOMPARE(list[0].entry.name, u"a.note"_s);
    QCOMPARE(list[0].title, u"newer"_s);
    QCOMPARE(list[1].entry.name, u"broken.note"_s);
    // An unreadable file is still listed, with an error in place of a summary.
    QVERIFY(!list[1].error.isEmpty());
    QCOMPARE(list[2].entry.name, u"b.note"_s);
    QCOMPARE(list[2].title, u"older"_s);
    // The first line is the RTF body's text before \par.
    QCOMPARE(list[2].firstLine, u"first line"_s);
    QCOMPARE(list[2].attachments, qsizetype(1));
    // The discard time must match the file's modification time to within two seconds.
    QVERIFY(qAbs(list[2].entry.discarded.secsTo(now.addDays(-3))) <= 2);
}

// Without a folder of its own the trash is "Lixeira" in the data folder, made and recorded in
// "PathLixeira"; a setting naming a folder is used as it is.
void TestNoteTrash::folderFromTheSettings()
{
    TempEnvironment env;
    const NoteStore store(env.path() + u"/notes"_s);
    // The trash is given only the store, so its folder comes from the settings or the default.
    const NoteTrash trash(store);
    const QString expected = QDir::toNativeSeparators(env.programFolder() + u"Lixeira/"_s);
    // existingFolder reports the path without creating it; folder() below creates it and records
    // it in the setting.
    QCOMPARE(trash.existingFolder(), expected);
    QVERIFY(!QFileInfo::exists(expected));
    QCOMPARE(trash.folder().value(), expected);
    QVERIFY(QFileInfo(expected).isDir());
    QCOMPARE(platform::Settings().string(u"PathLixeira"_s).value_or(QString()), expected);

    const QString chosen = env.path() + u"/elsewhere"_s;
    QVERIFY(QDir().mkpath(chosen));
    QVERIFY(platform::Settings().setString(u"PathLixeira"_s, chosen));
    // A folder named in the setting gets the native separator appended.
    QCOMPARE(trash.folder().value(), chosen + QDir::separator());
    QCOMPARE(trash.existingFolder(), chosen + QDir::separator());
}

// Where two file systems meet, the copy is whole and the original gone: one file, one place.
void TestNoteTrash::moveAcrossFileSystemsLeavesOneCopy()
{
#ifdef Q_OS_UNIX
    TempEnvironment env;
    // Uses /dev/shm for a second file system; the test is skipped unless that directory is on a
    // different device (st_dev) from the environment's path.
    QTemporaryDir other(u"/dev/shm/quillpost-test-XXXXXX"_s);
    struct stat a
    {
    }, b{};
    if (!other.isValid() || ::stat(QFile::encodeName(env.path()).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(other.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        QSKIP("no second file system to move across");
    const QString from = env.path() + u"/Note0001.note"_s;
    // Just over 3 MiB, plus an odd 17 bytes.
    const QByteArray bytes = patternBytes(3 * 1024 * 1024 + 17, 3);
    QVERIFY(writeFile(from, bytes));
    QCOMPARE(platform::moveFile(from, other.path() + u"/Note0001.note"_s).value(),
             platform::Move::Moved);
    QVERIFY(!QFile::exists(from));
    QCOMPARE(readFile(other.path() + u"/Note0001.note"_s), bytes);
    QCOMPARE(filesIn(other.path()), QStringList{u"Note0001.note"_s});
    // A name taken there is refused, and the original stays.
    QVERIFY(writeFile(from, "second"));
    // A destination name that is already taken yields Taken, and both files keep their bytes.
    QCOMPARE(platform::moveFile(from, other.path() + u"/Note0001.note"_s).value(),
             platform::Move::Taken);
    QCOMPARE(readFile(from), QByteArray("second"));
    QCOMPARE(readFile(other.path() + u"/Note0001.note"_s), bytes);
    QCOMPARE(filesIn(other.path()), QStringList{u"Note0001.note"_s});
#else
    QSKIP("Unix file systems only");
#endif
}

QTEST_GUILESS_MAIN(TestNoteTrash)
#include "TestNoteTrash.moc"
