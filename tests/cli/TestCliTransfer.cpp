#include "notes/NoteStore.h"
#include "platform/Settings.h"

#include "ProgramSides.h"
#include "RefusedPort.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Two real processes on loopback: `quillpost --headless` on 127.0.0.6 and `quillpost send` from
// 127.0.0.7, each with its own settings file and data folder.
class TestCliTransfer : public QObject
{
    Q_OBJECT

private:
    // The temporary folder that holds both sides' settings and the notes folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The headless receiver. startReceiver replaces it, so after a restart only the latest process
    // is held here.
    std::unique_ptr<QProcess> m_receiver;
    quint16 m_port = 0; // a free port of this test's, in both settings files

    QString path(const QString& name) const { return m_dir->path() + u'/' + name; }
    QString notesDir() const { return path(u"notes"_s); }

    QProcessEnvironment environment(const QString& side) const
    {
        return programsides::environment(m_dir->path(), side);
    }
    // Writes the side's settings file through programsides::writeSettings, with m_port in it.
    void writeTimeouts(const QString& side)
    {
        programsides::writeSettings(m_dir->path(), side, m_port);
    }

    using Run = programsides::Run;
    // Runs one command of the program as the given side, optionally feeding input on stdin, and
    // returns its exit code and output.
    Run run(const QString& side, const QStringList& arguments, const QByteArray& input = {})
    {
        return programsides::run(environment(side), arguments, input);
    }
    bool startReceiver()
    {
        m_receiver = std::make_unique<QProcess>();
        m_receiver->setProcessEnvironment(environment(u"r"_s));
        m_receiver->start(
            QStringLiteral(QUILLPOST_BINARY),
            {u"--headless"_s, u"--bind"_s, u"127.0.0.6"_s, u"--notes-dir"_s, notesDir()});
        return m_receiver->waitForStarted(5000) &&
               QTest::qWaitFor(
                   [this] {
                       return m_receiver->canReadLine() || m_receiver->state() != QProcess::Running;
                   },
                   10000) &&
               m_receiver->readLine().startsWith("Recebendo notas em 127.0.0.6:" +
                                                 QByteArray::number(m_port));
    }
    // Returns empty text if no line comes within 10 s, so callers check the content of the line,
    // not the wait.
    QString receiverLine()
    {
        (void)QTest::qWaitFor([this] { return m_receiver->canReadLine(); }, 10000);
        return QString::fromUtf8(m_receiver->readLine()).trimmed();
    }
    // A note that arrives after whatever came before it.
    bool sendMarker(const QString& title)
    {
        // Only exit code 0 counts as success.
        return run(u"s"_s, {u"send"_s, u"--to"_s, u"127.0.0.6"_s, u"--title"_s, title, u"x"_s})
                   .code == 0;
    }
    // A failed open is not reported. The bytes are returned either way, so callers can keep them
    // for a later comparison.
    QByteArray writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(path(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return bytes;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        {
            // Listening on port 0 lets the system pick a free port. The probe closes at the end of
            // the block, which frees the port for the receiver.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress(u"127.0.0.6"_s), 0));
            m_port = probe.serverPort();
        }
        // Both settings files carry m_port. The sends below give no --port.
        writeTimeouts(u"r"_s);
        writeTimeouts(u"s"_s);
        QVERIFY(startReceiver());
    }
    void cleanup()
    {
        // Only a receiver that is still running is killed; tests that stop it themselves leave
        // nothing to kill.
        if (m_receiver && m_receiver->state() == QProcess::Running) {
            m_receiver->kill();
            m_receiver->waitForFinished(5000);
        }
        // The receiver goes before the folder it writes into.
        m_receiver.reset();
        m_dir.reset();
    }

    // A sent note looks as a new note on the desktop would: the defaults of new notes, under
    // the same rules, the default title included unless --title gives one.
    void sendTakesTheNewNoteDefaults_data()
    {
        QTest::addColumn<QStringList>("title");
        QTest::addColumn<QString>("expected");
        // The Titulo setting gives the default title. An explicit --title overrides it, even an
        // empty one.
        QTest::newRow("default title") << QStringList{} << u"Lembrete padrão"_s;
        QTest::newRow("--title wins") << QStringList{u"--title"_s, u"Outro"_s} << u"Outro"_s;
        QTest::newRow("--title empty wins") << QStringList{u"--title"_s, QString()} << QString();
    }
    void sendTakesTheNewNoteDefaults()
    {
        QFETCH(QStringList, title);
        QFETCH(QString, expected);
        // Points Settings at the sender's file for the writes in the block below. The block ends
        // the Settings object before the override is cleared, so later code in this process reads
        // its own settings again.
        platform::Settings::setFileOverride(path(u"s.conf"_s));
        {
            platform::Settings settings;
            QVERIFY(settings.setString(u"Titulo"_s, u"Lembrete padrão"_s));
            QVERIFY(settings.setBinary(u"CorFundo"_s, QByteArray("\x80\xFF\xFF\x00", 4)));
            // Shorter than its 16 bytes: the left and top it holds, the rest as by default.
            QVERIFY(settings.setBinary(u"Posicao"_s, QByteArray("\x1E\0\0\0\x14\0\0\0", 8)));
        }
        platform::Settings::setFileOverride(QString());
        const Run sent = run(
            u"s"_s, QStringList{u"send"_s, u"--bind"_s, u"127.0.0.7"_s, u"--to"_s, u"127.0.0.6"_s} +
                        title + QStringList{u"texto"_s});
        QCOMPARE(sent.code, 0);
        // Reading the receiver's line waits for the note to arrive before its file is loaded.
        QVERIFY(!receiverLine().isEmpty());
        const Result<NoteRecord> note =
            NoteStore(notesDir()).LoadNote(notesDir() + u"/Note0001.note"_s);
        QVERIFY2(note.ok(), qPrintable(note.error()));
        QCOMPARE(note->titleText(), expected);
        QCOMPARE(note->backColor, quint32(0x00FFFF80));
        QCOMPARE(note->windowRect, (NoteRect{30, 20, 200, 200}));
    }

    void sendWithAttachments()
    {
        // Over the size from which a send shows its progress.
        QByteArray big(5 << 20, Qt::Uninitialized);
        // A fixed seed gives the same 5 MiB of bytes on every run, and random bytes do not repeat
        // in a pattern that could hide misplaced data.
        QRandomGenerator rng(11);
        for (char& c : big)
            c = char(rng.generate());
        writeFile(u"big.bin"_s, big);
        writeFile(u"a.txt"_s, "small file\n");
        // The title has accented letters and a %6. Two --attach options give the attachments in
        // order, and the two words of text follow.
        const Run sent =
            run(u"s"_s, {u"send"_s, u"--bind"_s, u"127.0.0.7"_s, u"--to"_s, u"127.0.0.6"_s,
                         u"--title"_s, u"Título ção %6"_s, u"--attach"_s, path(u"a.txt"_s),
                         u"--attach"_s, path(u"big.bin"_s), u"hello"_s, u"world"_s});
        QCOMPARE(sent.code, 0);
        const QString host = QHostInfo::localHostName();
        // One stdout line per recipient: the address given, then the receiver's host name and
        // address.
        QCOMPARE(sent.out, u"127.0.0.6: entregue a %1 (127.0.0.6)\n"_s.arg(host));
        // Not on a terminal: plain lines, from the start to the whole note.
        const QStringList progress = sent.err.split(u'\n', Qt::SkipEmptyParts);
        // Progress goes to stderr. Since it is not a terminal there are plain lines and no \r.
        QVERIFY2(progress.size() >= 2 && !sent.err.contains(u'\r'), qPrintable(sent.err));
        QVERIFY2(progress.first().startsWith(u"0% 0 bytes de 5,0 MiB"_s), qPrintable(sent.err));
        QVERIFY2(progress.last().startsWith(u"100% 5,0 MiB de 5,0 MiB"_s), qPrintable(sent.err));

        const QString line = receiverLine();
        // arg(host) fills %1, the lowest placeholder, so the title's %6 is left as it is.
        QVERIFY2(
            line.startsWith(u"Note0001.note  de 127.0.0.7 (%1)  \"Título ção %6\""_s.arg(host)),
            qPrintable(line));
        QVERIFY2(line.contains(u"2 anexo(s)"_s), qPrintable(line));

        const Result<NoteRecord> note =
            NoteStore(notesDir()).LoadNote(notesDir() + u"/Note0001.note"_s);
        QVERIFY2(note.ok(), qPrintable(note.error()));
        QCOMPARE(note->titleText(), u"Título ção %6"_s);
        // The text is stored as RTF, with the two words joined by one space.
        QVERIFY(note->body.startsWith("{\\rtf1"));
        QVERIFY(note->body.contains("hello world"));
        // The note records the address the sender bound to.
        QCOMPARE(note->senderAddress, (Ipv4Bytes{127, 0, 0, 7}));
        // Attachments keep the order of the --attach options: a.txt first, then big.bin.
        QCOMPARE(note->attachments.size(), 2);
        QCOMPARE(note->attachments[0].GetName(), u"a.txt"_s);
        QCOMPARE(note->attachments[0].bytes(), QByteArray("small file\n"));
        QCOMPARE(note->attachments[1].GetName(), u"big.bin"_s);
        QVERIFY(note->attachments[1].bytes() == big);

        // Each side learnt the other.
        const Run senderContacts = run(u"s"_s, {u"contacts"_s});
        QCOMPARE(senderContacts.code, 0);
        // The address is padded to 15 characters, the length of the longest dotted IPv4 address; +
        // marks a contact that was reached.
        QCOMPARE(senderContacts.out, u"+ %1  %2\n"_s.arg(u"127.0.0.6"_s.leftJustified(15), host));
        const Run receiverContacts = run(u"r"_s, {u"contacts"_s});
        QCOMPARE(receiverContacts.out, u"+ %1  %2\n"_s.arg(u"127.0.0.7"_s.leftJustified(15), host));
    }

    void textFromStandardInput()
    {
        const Run sent =
            run(u"s"_s, {u"send"_s, u"--to"_s, u"127.0.0.6"_s, u"-"_s}, "line one\nline two\n");
        QCOMPARE(sent.code, 0);
        QVERIFY(receiverLine().startsWith(u"Note0001.note"_s));
        const Result<NoteRecord> note =
            NoteStore(notesDir()).LoadNote(notesDir() + u"/Note0001.note"_s);
        QVERIFY(note.ok());
        QVERIFY(note->body.contains("line one"));
        QVERIFY(note->body.contains("line two"));
    }

    void someRecipientsMissed()
    {
        // Nobody listens on 127.0.0.8: the test holds the port there.
        const RefusedPort nobody(QHostAddress(u"127.0.0.8"_s), m_port);
        QVERIFY(nobody.isValid());
        const Run sent = run(
            u"s"_s, {u"send"_s, u"--to"_s, u"127.0.0.8"_s, u"--to"_s, u"127.0.0.6"_s, u"text"_s});
        // Exit code 1 when any recipient missed the note, even though the other one got it. Lines
        // follow the order of the --to options.
        QCOMPARE(sent.code, 1);
        const QStringList lines = sent.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(u"127.0.0.8: não entregue: "_s), qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith(u"127.0.0.6: entregue a "_s), qPrintable(lines[1]));
        QVERIFY(receiverLine().startsWith(u"Note0001.note"_s));
        const Run contacts = run(u"s"_s, {u"contacts"_s});
        // A missed recipient is still kept as a contact, marked with -.
        QVERIFY(contacts.out.contains(u"- 127.0.0.8"_s));
        QVERIFY(contacts.out.contains(u"+ 127.0.0.6"_s));
    }

    // A note that the receiver cannot write is not delivered, and the sender says so.
    void storeFailureIsNotDelivered()
    {
        // A file where the notes folder was: nothing can be written into it.
        QVERIFY(QDir(notesDir()).removeRecursively());
        writeFile(u"notes"_s, "not a folder");
        const Run sent = run(u"s"_s, {u"send"_s, u"--to"_s, u"127.0.0.6"_s, u"text"_s});
        // The sender learns that storing failed and reports not delivered.
        QCOMPARE(sent.code, 1);
        QVERIFY2(sent.out.startsWith(u"127.0.0.6: não entregue: "_s), qPrintable(sent.out));
        QByteArray err;
        // The receiver's stderr can arrive over several reads, so it is gathered until the message
        // appears or 5 s pass.
        QVERIFY(QTest::qWaitFor(
            [&] {
                err += m_receiver->readAllStandardError();
                return QString::fromUtf8(err).contains(u"não foi possível gravar"_s);
            },
            5000));
        // The receiver goes on: a later note that can be written is delivered.
        QVERIFY(QFile::remove(notesDir()));
        QVERIFY(QDir().mkpath(notesDir()));
        const Run again = run(u"s"_s, {u"send"_s, u"--to"_s, u"127.0.0.6"_s, u"text"_s});
        QCOMPARE(again.code, 0);
        // The receiver kept running and stored the later note in the recreated folder.
        QVERIFY(QFile::exists(notesDir() + u"/Note0001.note"_s));
    }

    // A title cannot forge a line of the receiver's log.
    void logLineCannotBeForged()
    {
        // The title holds a line break, a made-up log line and an escape sequence.
        const Run sent = run(u"s"_s, {u"send"_s, u"--to"_s, u"127.0.0.6"_s, u"--title"_s,
                                      u"a\nNote0099.note  de 6.6.6.6\x1b[2J"_s, u"text"_s});
        QCOMPARE(sent.code, 0);
        const QString line = receiverLine();
        // They come out as the escapes \n and \x1b inside the quotes, so the title stays on its
        // own line.
        QVERIFY2(line.contains(u"\"a\\nNote0099.note  de 6.6.6.6\\x1b[2J\""_s), qPrintable(line));
        // One note, one line: the next line is the next note's.
        QVERIFY(sendMarker(u"depois"_s));
        const QString next = receiverLine();
        QVERIFY2(next.startsWith(u"Note0002.note"_s) && next.contains(u"\"depois\""_s),
                 qPrintable(next));
    }

    // What a killed receiver left half-written goes when the next one starts.
    void leftoversRemovedAtStart()
    {
        // kill, not terminate, so the receiver has no chance to tidy up before it stops.
        m_receiver->kill();
        QVERIFY(m_receiver->waitForFinished(5000));
        // The first file is named like the receiver's half-written files; Keep.note shows that
        // other files in the folder stay.
        writeFile(u"notes/.quillpost-Qw12Er"_s, QByteArray(4096, 'x'));
        writeFile(u"notes/Keep.note"_s, "not a leftover");
        QVERIFY(startReceiver());
        QVERIFY(!QFile::exists(notesDir() + u"/.quillpost-Qw12Er"_s));
        QVERIFY(QFile::exists(notesDir() + u"/Keep.note"_s));
    }

    void usageErrorsSendNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no recipient") << QStringList{u"send"_s, u"text"_s};
        QTest::newRow("missing attachment") << QStringList{
            u"send"_s, u"--to"_s, u"127.0.0.6"_s, u"--attach"_s, u"/nonexistent/file"_s, u"text"_s};
        QTest::newRow("bad port") << QStringList{u"send"_s, u"--to"_s, u"127.0.0.6"_s, u"--port"_s,
                                                 u"x"_s};
        // A 201-character title is refused.
        QTest::newRow("title too long")
            << QStringList{u"send"_s, u"--to"_s, u"127.0.0.6"_s, u"--title"_s, QString(201, u't')};
    }
    void usageErrorsSendNothing()
    {
        QFETCH(QStringList, arguments);
        const Run sent = run(u"s"_s, arguments);
        // Usage errors end with code 2 and a message on stderr, unlike delivery failures, which
        // end with 1.
        QCOMPARE(sent.code, 2);
        QVERIFY(!sent.err.isEmpty());
        // Nothing arrived: the next note is the receiver's first, and its first line.
        QVERIFY(sendMarker(u"depois"_s));
        const QString line = receiverLine();
        QVERIFY2(line.startsWith(u"Note0001.note"_s) && line.contains(u"\"depois\""_s),
                 qPrintable(line));
        // Only the marker's file exists, so the refused send wrote nothing.
        QCOMPARE(QDir(notesDir()).entryList({u"*.note"_s}), QStringList{u"Note0001.note"_s});
    }

    void secondReceiverCannotBind()
    {
        // The same address and port as the running receiver, so this second one cannot bind. It
        // exits with 1 and names m_port in its message.
        const Run second = run(
            u"r"_s, {u"--headless"_s, u"--bind"_s, u"127.0.0.6"_s, u"--notes-dir"_s, notesDir()});
        QCOMPARE(second.code, 1);
        QCOMPARE(second.err, u"Erro criando socket para a porta %1\nA porta já está em uso por "
                             u"outro programa.\n"_s.arg(m_port));
    }

    void stopsCleanlyOnTerminate()
    {
        m_receiver->terminate(); // SIGTERM
        QVERIFY(m_receiver->waitForFinished(5000));
        // A normal exit with code 0 and the closing message shows the signal was handled and did
        // not just end the process.
        QCOMPARE(m_receiver->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_receiver->exitCode(), 0);
        QVERIFY(m_receiver->readAllStandardOutput().contains("Encerrado."));
    }
};

QTEST_GUILESS_MAIN(TestCliTransfer)
#include "TestCliTransfer.moc"
