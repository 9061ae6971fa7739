/*
 * Runs the real program's list, show and contacts verbs against notes, settings and contact lists
 * prepared in a TempEnvironment, and checks stdout, stderr and the exit status byte for byte.
 * quillpost() points the program at the environment's settings file and program folder and fixes
 * the time zone, so the printed dates do not depend on the machine. Notes come either from the
 * sample file or from NoteRecord values encoded with NoteCodec. The cases cover listing, showing,
 * where a bare name is looked for, argument errors (status 2), unreadable or missing files (status
 * 1), and the escaping of control and bidi characters in everything printed.
 */
#include "contacts/CListaContatos.h"
#include "notes/NoteCodec.h"
#include "notes/RtfWriter.h"

#include "ProgramSides.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using programsides::Run;

Run quillpost(const QStringList& arguments, const TempEnvironment& env)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(u"QUILLPOST_SETTINGS"_s, env.settingsFile());
    e.insert(u"QUILLPOST_DATA_DIR"_s, env.programFolder());
    // With UTC a note time of 0 prints as 01/01/1970 00:00 whatever zone the test machine is in.
    e.insert(u"TZ"_s, u"UTC"_s);
    return programsides::run(e, arguments);
}

QString sampleFile()
{
    return QStringLiteral(QUILLPOST_TEST_DATA "/notes/sample.note");
}

} // namespace

class TestCliNotes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listPrintsOneLinePerNote();
    void listUsesSettingsFolder();
    void listReportsBadFileAndGoesOn();
    void showPrintsFieldsAndBody();
    void showFindsBareNameInNotesFolder();
    void showBadFileIsOneLineError();
    void showNamesTheFolderItLookedIn_data();
    void showNamesTheFolderItLookedIn();
    void showNotInAFolderOfItsOwn();
    void wrongArguments_data();
    void wrongArguments();
    void helpListsEveryVerb();
    void controlCharactersShownEscaped_data();
    void controlCharactersShownEscaped();
    void bidiControlsShownEscaped_data();
    void bidiControlsShownEscaped();
};

void TestCliNotes::listPrintsOneLinePerNote()
{
    TempEnvironment env;
    const QString dir = env.path() + u"/n"_s;
    QDir().mkpath(dir);
    QVERIFY(QFile::copy(sampleFile(), dir + u"/Note0002.note"_s));
    NoteRecord plain;
    plain.setTitleText(u"Segunda\tlinha"_s);
    plain.noteTime = 0;
    // Note0001 is written after Note0002 was copied, yet the expected output lists it first, so
    // the order follows the names and not the writing order.
    QVERIFY(writeFile(dir + u"/Note0001.note"_s, NoteCodec::encode(plain)));
    const Run r = quillpost({u"list"_s, u"--notes-dir"_s, dir}, env);
    QCOMPARE(r.code, 0);
    // Columns are file, title, date, sender, attachment count and body bytes. The tab in the title
    // comes out as the two characters \t so it cannot split a column, and a note with no sender
    // shows "-".
    QCOMPARE(r.out, u"Note0001.note\tSegunda\\tlinha\t01/01/1970 00:00\t-\t0\t0\n"
                    "Note0002.note\tOlá mundo\t05/03/2024 14:07\t10.0.0.7\t2\t161\n"_s);
    QVERIFY(r.err.isEmpty());
}

void TestCliNotes::listUsesSettingsFolder()
{
    TempEnvironment env;
    const QString dir = env.path() + u"/configured/"_s;
    QDir().mkpath(dir);
    QVERIFY(QFile::copy(sampleFile(), dir + u"a.note"_s));
    // With no --notes-dir, list reads the folder named by the PathNotes setting, here given with a
    // trailing slash.
    QVERIFY(platform::Settings().setString(u"PathNotes"_s, dir));
    const Run r = quillpost({u"list"_s}, env);
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.startsWith(u"a.note\tOlá mundo\t"_s), qPrintable(r.out));
}

void TestCliNotes::listReportsBadFileAndGoesOn()
{
    TempEnvironment env;
    const QString dir = env.path();
    // a.note is 301 bytes: a 0x01 byte followed by 300 zero bytes. The expected output still
    // counts it as a listed note; only the five-byte b.note is reported.
    QVERIFY(writeFile(dir + u"/a.note"_s,
                      QByteArray(300, '\0').replace(0, 1, "\x01") + QByteArray(1, '\0')));
    QVERIFY(writeFile(dir + u"/b.note"_s, "short"));
    QVERIFY(QFile::copy(sampleFile(), dir + u"/c.note"_s));
    const Run r = quillpost({u"list"_s, u"--notes-dir"_s, dir}, env);
    // Status 1 while good files are still printed: one error line on stderr and two note lines on
    // stdout.
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out.count(u'\n'), 2);
    QVERIFY(r.out.contains(u"c.note\tOlá mundo"_s));
    QCOMPARE(r.err.count(u'\n'), 1);
    QVERIFY2(r.err.contains(u"b.note"_s), qPrintable(r.err));
}

void TestCliNotes::showPrintsFieldsAndBody()
{
    TempEnvironment env;
    const Run r = quillpost({u"show"_s, sampleFile()}, env);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, u"Arquivo: sample.note\n"
                    "Título: Olá mundo\n"
                    "Data: 05/03/2024 14:07\n"
                    "Remetente: 10.0.0.7\n"
                    "Anexos: 2\n"
                    "  a.txt (6 bytes)\n"
                    "  vazio.bin (0 bytes)\n"
                    "Corpo: 161 bytes\n"
                    "\n"
                    "Olá, mundo!\nSegunda linha\n"_s);
}

void TestCliNotes::showFindsBareNameInNotesFolder()
{
    TempEnvironment env;
    QVERIFY(QFile::copy(sampleFile(), env.path() + u"/x.note"_s));
    const Run r = quillpost({u"show"_s, u"--notes-dir"_s, env.path(), u"x.note"_s}, env);
    QCOMPARE(r.code, 0);
    QVERIFY(r.out.startsWith(u"Arquivo: x.note\nTítulo: Olá mundo\n"_s));
}

void TestCliNotes::showBadFileIsOneLineError()
{
    TempEnvironment env;
    QByteArray bytes = readFile(sampleFile());
    // The file is cut inside its last field, so show must fail with a single stderr line naming
    // the file and print nothing on stdout.
    bytes.chop(3); // the last attachment's length loses its last bytes
    QVERIFY(writeFile(env.path() + u"/cut.note"_s, bytes));
    const Run r = quillpost({u"show"_s, env.path() + u"/cut.note"_s}, env);
    QCOMPARE(r.code, 1);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(r.err.count(u'\n'), 1);
    QVERIFY2(r.err.contains(u"cut.note"_s), qPrintable(r.err));
}

// %P stands for the program's data folder, %T for the test's own folder.
void TestCliNotes::showNamesTheFolderItLookedIn_data()
{
    QTest::addColumn<QString>("pathNotes");   // the setting; empty: none
    QTest::addColumn<QStringList>("folders"); // made before the run
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    const QStringList bare{u"show"_s, u"Note0001.note"_s};
    // With no setting and no folder, the message names the default Notes folder inside the
    // program's data folder.
    QTest::newRow("no notes folder yet")
        << QString() << QStringList() << bare << 1
        << u"quillpost: a pasta de notas %PNotes/ ainda não existe\n"_s;
    // A PathNotes setting pointing at a folder that does not exist still makes the message name
    // the default %PNotes/ folder.
    QTest::newRow("the setting's folder is gone")
        << u"%T/gone"_s << QStringList() << bare << 1
        << u"quillpost: a pasta de notas %PNotes/ ainda não existe\n"_s;
    QTest::newRow("notes folder without the note")
        << QString() << QStringList{u"%PNotes"_s} << bare << 1
        << u"quillpost: %PNotes/Note0001.note: arquivo não encontrado\n"_s;
    QTest::newRow("the setting's folder without the note")
        << u"%T/mine"_s << QStringList{u"%T/mine"_s} << bare << 1
        << u"quillpost: %T/mine/Note0001.note: arquivo não encontrado\n"_s;
    QTest::newRow("--notes-dir without the note")
        << QString() << QStringList{u"%T/dir"_s}
        << QStringList{u"show"_s, u"--notes-dir"_s, u"%T/dir"_s, u"Note0001.note"_s} << 1
        << u"quillpost: %T/dir/Note0001.note: arquivo não encontrado\n"_s;
    QTest::newRow("a path to nowhere")
        << QString() << QStringList() << QStringList{u"show"_s, u"%T/nowhere/Note0001.note"_s} << 1
        << u"quillpost: %T/nowhere/Note0001.note: arquivo não encontrado\n"_s;
}

void TestCliNotes::showNamesTheFolderItLookedIn()
{
    QFETCH(QString, pathNotes);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    TempEnvironment env;
    // The program folder ends in a separator, so "%PNotes" becomes that folder plus "Notes" with
    // nothing added between them.
    const auto expand = [&env](QString text) {
        return text.replace(u"%P"_s, env.programFolder()).replace(u"%T"_s, env.path());
    };
    if (!pathNotes.isEmpty())
        QVERIFY(platform::Settings().setString(u"PathNotes"_s, expand(pathNotes)));
    for (const QString& folder : std::as_const(folders))
        QVERIFY(QDir().mkpath(expand(folder)));
    for (QString& argument : arguments)
        argument = expand(argument);
    // Snapshots taken before the run let the checks below show that a failed show creates no
    // folder and leaves the settings file unchanged.
    const QByteArray settingsBefore = readFile(env.settingsFile());
    const QStringList programFolderBefore = QDir(env.programFolder()).entryList();

    const Run r = quillpost(arguments, env);
    // Paths are named in the system's own form.
    QCOMPARE(r.err, QDir::toNativeSeparators(expand(error)));
    QCOMPARE(r.code, exitCode);
    QVERIFY(r.out.isEmpty());
    // Reading made no folder and recorded nothing.
    QCOMPARE(QDir(env.programFolder()).entryList(), programFolderBefore);
    QCOMPARE(readFile(env.settingsFile()), settingsBefore);
}

void TestCliNotes::showNotInAFolderOfItsOwn()
{
    // The notes folder could not be made once, and notes went beside the program's data.
    TempEnvironment env;
    // The note sits directly in the program folder with no Notes subfolder, and a bare name passed
    // to show still finds it there.
    QVERIFY(QFile::copy(sampleFile(), env.programFolder() + u"Note0001.note"_s));
    const Run r = quillpost({u"show"_s, u"Note0001.note"_s}, env);
    QCOMPARE(r.code, 0);
    QVERIFY(r.out.startsWith(u"Arquivo: Note0001.note\nTítulo: Olá mundo\n"_s));
}

void TestCliNotes::wrongArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("show without file") << QStringList{u"show"_s};
    QTest::newRow("show two files") << QStringList{u"show"_s, u"a"_s, u"b"_s};
    QTest::newRow("unknown option") << QStringList{u"list"_s, u"--frobnicate"_s};
    QTest::newRow("notes dir missing value") << QStringList{u"list"_s, u"--notes-dir"_s};
    QTest::newRow("unknown verb") << QStringList{u"frobnicate"_s};
    QTest::newRow("unknown long option instead of a verb") << QStringList{u"--frobnicate"_s};
    // A --notes-dir that is not a folder counts as an argument error (status 2), not a file error
    // (status 1).
    QTest::newRow("notes dir not a folder")
        << QStringList{u"list"_s, u"--notes-dir"_s, u"/nonexistent/q"_s};
}

void TestCliNotes::wrongArguments()
{
    QFETCH(QStringList, arguments);
    TempEnvironment env;
    const Run r = quillpost(arguments, env);
    QCOMPARE(r.code, 2);
    QVERIFY(!r.err.isEmpty());
}

void TestCliNotes::helpListsEveryVerb()
{
    TempEnvironment env;
    const Run r = quillpost({u"--help"_s}, env);
    QCOMPARE(r.code, 0);
    // --headless is checked as "quillpost --headless", just like the verbs, so help must name it
    // in that form.
    for (const QString& verb : {u"--headless"_s, u"send"_s, u"list"_s, u"show"_s, u"contacts"_s})
        QVERIFY2(r.out.contains(u"quillpost "_s + verb), qPrintable(verb));
}

void TestCliNotes::controlCharactersShownEscaped_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("shown"); // what must be in the output
    // In list the newline, ESC and carriage return of the title come out as \n, \x1b and \r, and
    // the tab column separators stay real.
    QTest::newRow("list") << u"list"_s << u"Note0001.note\tT\\n\\x1b[2Jforged\\r\t"_s;
    QTest::newRow("show title") << u"show"_s << u"Título: T\\n\\x1b[2Jforged\\r\n"_s;
    QTest::newRow("show attachment") << u"show"_s << u"  a\\x07b (1 bytes)\n"_s;
    // In the body the expected text has no ESC before "[31m", while the RTF tab and paragraph
    // break stay as a real tab and a real newline.
    QTest::newRow("show body, lines kept") << u"show"_s << u"one[31m\ttwo\nthree"_s;
    // The contact name holds a terminal title sequence (ESC ] 0;x BEL), and both controls must
    // come out escaped.
    QTest::newRow("contacts") << u"contacts"_s << u"PC\\x1b]0;x\\x07"_s;
}

void TestCliNotes::controlCharactersShownEscaped()
{
    QFETCH(QString, verb);
    QFETCH(QString, shown);
    TempEnvironment env;
    const QString dir = env.path() + u"/n"_s;
    QDir().mkpath(dir);
    NoteRecord note;
    note.setTitleText(u"T\n\x1b[2Jforged\r"_s);
    note.body = QByteArrayLiteral("{\\rtf1\\ansi one\\'1b[31m\\tab two\\par three}");
    // The literal is split after \x07 so that the following "b" is not read as a further hex digit
    // of that escape.
    note.attachments.append(CMemoryStream::fromBytes("x", u"a\x07"
                                                          "b"_s));
    QVERIFY(writeFile(dir + u"/Note0001.note"_s, NoteCodec::encode(note)));
    {
        // The block ends the contact list's lifetime before the program is started and reads
        // contatos.lst.
        CListaContatos contacts(env.programFolder() + u"contatos.lst"_s);
        contacts.AddOrUpdate(ipv4ToDword({10, 0, 0, 9}), u"PC\x1b]0;x\x07"_s);
    }
    QStringList arguments{verb};
    // contacts takes no --notes-dir; show also needs the bare note name, which is looked for in
    // that folder.
    if (verb != u"contacts"_s)
        arguments << u"--notes-dir"_s << dir;
    if (verb == u"show"_s)
        arguments << u"Note0001.note"_s;
    const Run r = quillpost(arguments, env);
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(shown), qPrintable(r.out));
    // Every printed character must be a newline, a tab or printable: nothing below 0x20, no DEL
    // (0x7F) and no C1 control (0x80 to 0x9F). A failure names the code, e.g. "raw U+001b".
    for (const QChar c : r.out)
        QVERIFY2(c == u'\n' || c == u'\t' ||
                     (c.unicode() >= 0x20 && c.unicode() != 0x7F &&
                      (c.unicode() < 0x80 || c.unicode() > 0x9F)),
                 qPrintable(u"raw U+%1"_s.arg(c.unicode(), 4, 16, QLatin1Char('0'))));
}

// Marks that reorder text on a terminal: "Y\u202egpj.exe" would show as "Yexe.jpg".
void TestCliNotes::bidiControlsShownEscaped_data()
{
    QTest::addColumn<int>("mark");
    // These are the embedding and override marks (U+202A to U+202E), the isolates (U+2066 to
    // U+2069), LRM and RLM, and the Arabic letter mark.
    for (const int mark : {0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069,
                           0x200E, 0x200F, 0x061C})
        QTest::addRow("U+%04X", mark) << mark;
}

void TestCliNotes::bidiControlsShownEscaped()
{
    QFETCH(int, mark);
    TempEnvironment env;
    const QString dir = env.path() + u"/n"_s;
    QDir().mkpath(dir);
    NoteRecord note;
    note.setTitleText(u"t"_s);
    note.body = QByteArrayLiteral("{\\rtf1\\ansi Y\\u") + QByteArray::number(mark) +
                QByteArrayLiteral("?gpj.exe}");
    QVERIFY(writeFile(dir + u"/Note0001.note"_s, NoteCodec::encode(note)));
    const Run r = quillpost({u"show"_s, u"--notes-dir"_s, dir, u"Note0001.note"_s}, env);
    QCOMPARE(r.code, 0);
    const QString escaped = u"Y\\u%1gpj.exe"_s.arg(mark, 4, 16, QLatin1Char('0'));
    QVERIFY2(r.out.contains(escaped), qPrintable(r.out));
    // The raw mark itself must appear nowhere in the output, not even outside the escaped spot.
    QVERIFY(!r.out.contains(QChar(mark)));
}

QTEST_GUILESS_MAIN(TestCliNotes)
#include "TestCliNotes.moc"
