/*
 * End-to-end tests of the list --trash, restore, --version and --help commands. Each run gets the
 * test's own settings file and data folder through QUILLPOST_SETTINGS and QUILLPOST_DATA_DIR, with
 * TZ set to UTC so printed times do not depend on where the test runs. Notes are encoded with
 * NoteCodec straight into the Notes/ and Lixeira/ folders that Folders creates, and a trash file's
 * modification time stands for when it was discarded. Each test checks stdout, stderr, the exit
 * code, and which files ended up in which folder.
 */
#include "notes/NoteCodec.h"
#include "notes/NoteStore.h"

#include "ProgramSides.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using programsides::Run;

// The program with the test's own settings and data folder, in UTC.
Run quillpost(const QStringList& arguments, const TempEnvironment& env)
{
    // The rest of the test's environment is passed on; only these three variables are set.
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(u"QUILLPOST_SETTINGS"_s, env.settingsFile());
    e.insert(u"QUILLPOST_DATA_DIR"_s, env.programFolder());
    // In UTC a note time of 1709647620 prints as 05/03/2024 14:07.
    e.insert(u"TZ"_s, u"UTC"_s);
    return programsides::run(e, arguments);
}

// The fixed windowRect lets restore be checked to keep it.
NoteRecord note(const QString& title, qint64 time)
{
    NoteRecord n;
    n.setTitleText(title);
    n.noteTime = time;
    n.windowRect = {300, 200, 520, 380};
    return n;
}

// The file must be open for setFileTime. list --trash prints this modification time as the discard
// time, day first, for example 10/12/2026 18:05.
bool discardedAt(const QString& path, const QDateTime& when)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(when, QFileDevice::FileModificationTime);
}

// The trash and notes folders of a test's own data folder, as the program finds them.
struct Folders
{
    // env is declared before notes and trash, so it is built first and both paths can use it.
    // Member order decides this, not the order in the initializer list.
    Folders() : notes(env.programFolder() + u"Notes/"_s), trash(env.programFolder() + u"Lixeira/"_s)
    {
        QDir().mkpath(notes);
        QDir().mkpath(trash);
    }
    TempEnvironment env;
    QString notes;
    QString trash;
};

} // namespace

class TestCliTrash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listTrashPrintsOneLinePerNoteNewestFirst();
    void listTrashOfAnEmptyOrMissingTrash();
    void listTrashReportsBadFileAndGoesOn();
    void restoreBringsTheNoteBackWithItsAttachments();
    void restoreIntoATakenName();
    void restoreRefuses_data();
    void restoreRefuses();
    void versionPrintsNameAndVersion();
    void helpNamesTheNewVerbs();
};

void TestCliTrash::listTrashPrintsOneLinePerNoteNewestFirst()
{
    Folders f;
    // The tab in the title must come out as \t, so it cannot split the tab-separated fields.
    NoteRecord older = note(u"Lista\tde compras"_s, 0);
    older.attachments = {CMemoryStream::fromBytes("abc", u"a.txt"_s),
                         CMemoryStream::fromBytes("de", u"b.txt"_s)};
    older.body = "{\\rtf1 leite}";
    older.senderAddress = {10, 0, 0, 7};
    QVERIFY(writeFile(f.trash + u"Note0003.note"_s, NoteCodec::encode(older)));
    QVERIFY(writeFile(f.trash + u"Note0001 (2).note"_s,
                      NoteCodec::encode(note(u"Recado %6"_s, 1709647620))));
    QVERIFY(discardedAt(f.trash + u"Note0003.note"_s,
                        QDateTime(QDate(2026, 12, 1), QTime(9, 30), Qt::UTC)));
    QVERIFY(discardedAt(f.trash + u"Note0001 (2).note"_s,
                        QDateTime(QDate(2026, 12, 10), QTime(18, 5), Qt::UTC)));
    // A note among the notes is not in the trash's list.
    QVERIFY(writeFile(f.notes + u"Note0002.note"_s, NoteCodec::encode(note(u"viva"_s, 0))));

    const Run r = quillpost({u"list"_s, u"--trash"_s}, f.env);
    QCOMPARE(r.code, 0);
    // Newest discard first. The fields are file name, title, discard time, note time, sender
    // address or -, the number of attachments, and 13, the length of the body {\rtf1 leite}. Note
    // time 0 prints as 01/01/1970 00:00.
    QCOMPARE(r.out, u"Note0001 (2).note\tRecado %6\t10/12/2026 18:05\t05/03/2024 14:07\t-\t0\t0\n"
                    "Note0003.note\tLista\\tde compras\t01/12/2026 09:30\t01/01/1970 00:00\t"
                    "10.0.0.7\t2\t13\n"_s);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
}

void TestCliTrash::listTrashOfAnEmptyOrMissingTrash()
{
    Folders f;
    Run r = quillpost({u"list"_s, u"--trash"_s}, f.env);
    // An empty trash gives exit code 0 and no output, and so does a trash folder that is gone.
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QString());
    QVERIFY(QDir(f.trash).removeRecursively());
    r = quillpost({u"list"_s, u"--trash"_s}, f.env);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QString());
    // Reading made nothing.
    QVERIFY(!QFileInfo::exists(f.trash));
}

void TestCliTrash::listTrashReportsBadFileAndGoesOn()
{
    Folders f;
    // Five bytes cannot be decoded as a note.
    QVERIFY(writeFile(f.trash + u"broken.note"_s, "short"));
    QVERIFY(writeFile(f.trash + u"good.note"_s, NoteCodec::encode(note(u"boa"_s, 0))));
    const Run r = quillpost({u"list"_s, u"--trash"_s}, f.env);
    // A bad file makes the exit code 1, yet the good note is still listed. stderr names the bad
    // file on one line.
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out.count(u'\n'), 1);
    QVERIFY(r.out.startsWith(u"good.note\tboa\t"_s));
    QCOMPARE(r.err.count(u'\n'), 1);
    QVERIFY2(r.err.contains(u"broken.note"_s), qPrintable(r.err));
}

void TestCliTrash::restoreBringsTheNoteBackWithItsAttachments()
{
    Folders f;
    NoteRecord n = note(u"de volta"_s, 1709647620);
    // Attachments of 400 KiB and of 10 bytes, each with its own name.
    n.attachments = {CMemoryStream::fromBytes(patternBytes(400 * 1024, 5), u"grande.bin"_s),
                     CMemoryStream::fromBytes(patternBytes(10, 6), u"pequeno.txt"_s)};
    const QByteArray bytes = NoteCodec::encode(n);
    QVERIFY(writeFile(f.trash + u"Note0007.note"_s, bytes));

    const Run r = quillpost({u"restore"_s, u"Note0007.note"_s}, f.env);
    QCOMPARE(r.code, 0);
    // stdout gives the restored file's path with native separators.
    QCOMPARE(r.out, QDir::toNativeSeparators(f.notes + u"Note0007.note"_s) + u'\n');
    // The running desktop program does not see it before its next start: the user is told.
    QVERIFY2(r.err.contains(u"iniciado de novo"_s), qPrintable(r.err));
    QCOMPARE(readFile(f.notes + u"Note0007.note"_s), bytes);
    QVERIFY(!QFile::exists(f.trash + u"Note0007.note"_s));
    const Result<NoteRecord> back = NoteStore(f.notes).LoadNote(f.notes + u"Note0007.note"_s);
    QVERIFY(back);
    QCOMPARE(back->windowRect, n.windowRect);
    QCOMPARE(back->attachments.size(), 2);
    QCOMPARE(back->attachments[0].GetName(), u"grande.bin"_s);
    QCOMPARE(back->attachments[0].bytes(), patternBytes(400 * 1024, 5));
    QCOMPARE(back->attachments[1].bytes(), patternBytes(10, 6));

    // Now among the notes, and out of the trash.
    const Run listed = quillpost({u"list"_s}, f.env);
    QVERIFY2(listed.out.startsWith(u"Note0007.note\tde volta\t"_s), qPrintable(listed.out));
    QCOMPARE(quillpost({u"list"_s, u"--trash"_s}, f.env).out, QString());
}

void TestCliTrash::restoreIntoATakenName()
{
    Folders f;
    QVERIFY(writeFile(f.notes + u"Note0001.note"_s, NoteCodec::encode(note(u"viva"_s, 0))));
    QVERIFY(writeFile(f.trash + u"Note0001.note"_s, NoteCodec::encode(note(u"antiga"_s, 0))));
    // The name is taken among the notes, so the note is restored as Note0002.note and the living
    // Note0001.note is left untouched.
    const Run r = quillpost({u"restore"_s, u"--notes-dir"_s, f.notes, u"Note0001.note"_s}, f.env);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QDir::toNativeSeparators(f.notes + u"Note0002.note"_s) + u'\n');
    QCOMPARE(NoteCodec::decode(readFile(f.notes + u"Note0001.note"_s))->titleText(), u"viva"_s);
    QCOMPARE(NoteCodec::decode(readFile(f.notes + u"Note0002.note"_s))->titleText(), u"antiga"_s);
}

void TestCliTrash::restoreRefuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // Usage errors end with 2 and refusals of a name with 1; in every row stdout stays empty.
    QTest::newRow("no name") << QStringList{u"restore"_s} << 2 << u"Uso: quillpost restore"_s;
    QTest::newRow("two names") << QStringList{u"restore"_s, u"a.note"_s, u"b.note"_s} << 2
                               << u"Uso: quillpost restore"_s;
    QTest::newRow("unknown option")
        << QStringList{u"restore"_s, u"--all"_s} << 2 << u"Opção desconhecida: --all"_s;
    QTest::newRow("notes-dir not a folder")
        << QStringList{u"restore"_s, u"--notes-dir"_s, u"/nonexistent/x"_s, u"a.note"_s} << 2
        << u"não é uma pasta"_s;
    QTest::newRow("not in the trash")
        << QStringList{u"restore"_s, u"Note0009.note"_s} << 1 << u"não está na lixeira"_s;
    // A name with a path is refused even when it leads to an existing note, and so is a trash file
    // that is not a note.
    QTest::newRow("a path") << QStringList{u"restore"_s, u"../Notes/Note0001.note"_s} << 1
                            << u"não é o nome de uma nota da lixeira"_s;
    QTest::newRow("not a note") << QStringList{u"restore"_s, u"notas.txt"_s} << 1
                                << u"não é o nome de uma nota da lixeira"_s;
}

void TestCliTrash::restoreRefuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // Each row starts from fresh folders: a note of the same name in both, and a non-note file in
    // the trash.
    Folders f;
    QVERIFY(writeFile(f.trash + u"Note0001.note"_s, NoteCodec::encode(note(u"a"_s, 0))));
    QVERIFY(writeFile(f.trash + u"notas.txt"_s, "x"));
    QVERIFY(writeFile(f.notes + u"Note0001.note"_s, NoteCodec::encode(note(u"b"_s, 0))));
    const Run r = quillpost(arguments, f.env);
    QCOMPARE(r.code, exitCode);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // Nothing moved.
    QCOMPARE(QDir(f.notes).entryList(QDir::Files), QStringList{u"Note0001.note"_s});
    // Both folders hold exactly what was written before the command.
    QCOMPARE(QDir(f.trash).entryList(QDir::Files, QDir::Name),
             (QStringList{u"Note0001.note"_s, u"notas.txt"_s}));
}

void TestCliTrash::versionPrintsNameAndVersion()
{
    TempEnvironment env;
    const Run r = quillpost({u"--version"_s}, env);
    QCOMPARE(r.code, 0);
    // QUILLPOST_VERSION is a string literal joined to the text around it by adjacent-literal
    // concatenation.
    QCOMPARE(r.out, u"Quillpost " QUILLPOST_VERSION "\n"_s);
    QVERIFY(r.err.isEmpty());
    QVERIFY(QString::fromLatin1(QUILLPOST_VERSION).contains(u'.'));
}

void TestCliTrash::helpNamesTheNewVerbs()
{
    TempEnvironment env;
    const Run r = quillpost({u"--help"_s}, env);
    QCOMPARE(r.code, 0);
    for (const QString& word : {u"quillpost --version"_s, u"quillpost restore"_s, u"[--trash]"_s})
        QVERIFY2(r.out.contains(word), qPrintable(word));
}

QTEST_GUILESS_MAIN(TestCliTrash)
#include "TestCliTrash.moc"
