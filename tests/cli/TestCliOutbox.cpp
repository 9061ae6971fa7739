#include "notes/NoteStore.h"
#include "platform/Settings.h"

#include "ProgramSides.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The outbox through the real program: `send --queue`, `outbox`, `outbox --cancel`, and a
// headless sender killed and started again while a note waits for its recipient. The recipient
// is a `quillpost --headless` on 127.0.0.6, the sender's side lives on 127.0.0.7; each side has
// its own settings file and data folder.
class TestCliOutbox : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_receiver;
    std::unique_ptr<QProcess> m_sender;
    quint16 m_port = 0;       // the recipient's, in both settings files
    quint16 m_senderPort = 0; // where the headless sender listens

    QString path(const QString& name) const { return m_dir->path() + u'/' + name; }
    QString notesDir() const { return path(u"notes"_s); }

    QProcessEnvironment environment(const QString& side) const
    {
        QProcessEnvironment env = programsides::environment(m_dir->path(), side);
        // The back-off starts at 200 ms instead of 30 s, so no test waits long.
        env.insert(u"QUILLPOST_OUTBOX_RETRY_MS"_s, u"200"_s);
        return env;
    }
    void writeSettings(const QString& side)
    {
        programsides::writeSettings(m_dir->path(), side, m_port);
    }
    static quint16 freePort(const QString& address)
    {
        QTcpServer probe;
        return probe.listen(QHostAddress(address), 0) ? probe.serverPort() : 0;
    }

    using Run = programsides::Run;
    Run run(const QStringList& arguments)
    {
        return programsides::run(environment(u"s"_s), arguments);
    }

    Run send(const QStringList& recipients, bool queue, const QString& title = u"Fila"_s)
    {
        QStringList arguments{u"send"_s, u"--bind"_s, u"127.0.0.7"_s, u"--title"_s, title};
        for (const QString& r : recipients)
            arguments << u"--to"_s << r;
        if (queue)
            arguments << u"--queue"_s;
        return run(arguments << u"texto"_s);
    }
    // The outbox's lines, each split at its tabs.
    QList<QStringList> outboxLines()
    {
        const Run listed = run({u"outbox"_s});
        if (listed.code != 0)
            return {{u"exit %1: %2"_s.arg(listed.code).arg(listed.err)}};
        QList<QStringList> lines;
        for (const QString& line : listed.out.split(u'\n', Qt::SkipEmptyParts))
            lines.append(line.split(u'\t'));
        return lines;
    }

    static bool startHeadless(QProcess& p, const QProcessEnvironment& env,
                              const QStringList& arguments, const QByteArray& firstLine)
    {
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QUILLPOST_BINARY), QStringList{u"--headless"_s} + arguments);
        return p.waitForStarted(5000) &&
               QTest::qWaitFor([&p] { return p.canReadLine() || p.state() != QProcess::Running; },
                               10000) &&
               p.readLine().startsWith(firstLine);
    }
    bool startReceiver()
    {
        m_receiver = std::make_unique<QProcess>();
        return startHeadless(*m_receiver, environment(u"r"_s),
                             {u"--bind"_s, u"127.0.0.6"_s, u"--notes-dir"_s, notesDir()},
                             "Recebendo notas em 127.0.0.6:" + QByteArray::number(m_port));
    }
    bool startSender()
    {
        m_sender = std::make_unique<QProcess>();
        return startHeadless(*m_sender, environment(u"s"_s),
                             {u"--bind"_s, u"127.0.0.7"_s, u"--port"_s,
                              QString::number(m_senderPort), u"--notes-dir"_s, path(u"s-notes"_s)},
                             "Recebendo notas em 127.0.0.7:" + QByteArray::number(m_senderPort));
    }
    int receivedNotes() const
    {
        return int(QDir(notesDir()).entryList({u"*.note"_s}, QDir::Files).size());
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_port = freePort(u"127.0.0.6"_s);
        m_senderPort = freePort(u"127.0.0.7"_s);
        QVERIFY(m_port && m_senderPort);
        writeSettings(u"r"_s);
        writeSettings(u"s"_s);
    }
    void cleanup()
    {
        for (auto* p : {m_receiver.get(), m_sender.get()}) {
            if (p)
                stopProcess(*p);
        }
        m_receiver.reset();
        m_sender.reset();
        m_dir.reset();
    }

    // Nobody listens: with --queue the recipient's line says "na fila" and the send succeeds;
    // the outbox lists it, and cancelling it empties the outbox.
    void queueListCancel()
    {
        // A placeholder in a title is text like any other.
        const Run sent = send({u"127.0.0.6"_s}, true, u"Título\tcom tab %4"_s);
        QCOMPARE(sent.code, 0);
        static const QRegularExpression line(
            u"^127\\.0\\.0\\.6: não entregue: (.+); na fila \\(([0-9a-f]{8})\\)\n$"_s);
        const QRegularExpressionMatch m = line.match(sent.out);
        QVERIFY2(m.hasMatch(), qPrintable(sent.out));
        const QString id = m.captured(2);

        const QList<QStringList> lines = outboxLines();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first(), (QStringList{id, u"127.0.0.6:%1"_s.arg(m_port),
                                             u"Título\\tcom tab %4"_s, u"1"_s, m.captured(1)}));

        const Run cancelled = run({u"outbox"_s, u"--cancel"_s, id});
        QCOMPARE(cancelled.code, 0);
        QVERIFY(outboxLines().isEmpty());
        const Run again = run({u"outbox"_s, u"--cancel"_s, id});
        QCOMPARE(again.code, 1);
        QVERIFY2(again.err.contains(id), qPrintable(again.err));
    }

    void arguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::newRow("unknown id") << QStringList{u"outbox"_s, u"--cancel"_s, u"0badc0de"_s} << 1;
        QTest::newRow("not an id") << QStringList{u"outbox"_s, u"--cancel"_s, u"../x"_s} << 1;
        QTest::newRow("no id") << QStringList{u"outbox"_s, u"--cancel"_s} << 2;
        QTest::newRow("stray word") << QStringList{u"outbox"_s, u"list"_s} << 2;
        QTest::newRow("unknown option") << QStringList{u"outbox"_s, u"--all"_s} << 2;
        QTest::newRow("queue takes no value")
            << QStringList{u"send"_s, u"--to"_s, u"127.0.0.6"_s, u"--queue=1"_s, u"x"_s} << 2;
    }
    void arguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        const Run r = run(arguments);
        QCOMPARE(r.code, code);
        QVERIFY(!r.err.isEmpty());
        QVERIFY(outboxLines().isEmpty());
    }

    // Without --queue nothing is kept; with it, a recipient reached is not queued.
    void onlyWhatFailsIsQueued()
    {
        const Run plain = send({u"127.0.0.6"_s}, false);
        QCOMPARE(plain.code, 1);
        QVERIFY(plain.out.contains(u"não entregue"_s));
        QVERIFY(!plain.out.contains(u"na fila"_s));
        QVERIFY(outboxLines().isEmpty());

        QVERIFY(startReceiver());
        // Nobody listens on 127.0.0.8.
        const Run mixed = send({u"127.0.0.6"_s, u"127.0.0.8"_s}, true);
        QCOMPARE(mixed.code, 0);
        const QStringList lines = mixed.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).startsWith(u"127.0.0.6: entregue a "_s), qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).contains(u"na fila"_s), qPrintable(lines.at(1)));
        QCOMPARE(outboxLines().size(), 1);
        QCOMPARE(receivedNotes(), 1);
    }

    // A headless sender killed with SIGKILL while the note waits, and started again: once the
    // recipient comes up, the note arrives, exactly once, and leaves the outbox.
    void survivesKillAndDeliversOnce()
    {
        const Run sent = send({u"127.0.0.6"_s}, true, u"Depois do kill"_s);
        QCOMPARE(sent.code, 0);
        QVERIFY(sent.out.contains(u"na fila"_s));

        QVERIFY(startSender());
        // A few attempts fail (nobody listens), then the sender dies without a word.
        QVERIFY(QTest::qWaitFor(
            [this] {
                const QList<QStringList> lines = outboxLines();
                return lines.size() == 1 && lines.first().value(3).toInt() >= 3;
            },
            15000));
        m_sender->kill(); // SIGKILL: no handler runs, nothing is tidied up
        QVERIFY(m_sender->waitForFinished(5000));
        QCOMPARE(outboxLines().size(), 1);

        QVERIFY(startSender());
        QVERIFY(startReceiver());
        // Within the back-off (at most 6 s with a 200 ms first step).
        QVERIFY(QTest::qWaitFor([this] { return receivedNotes() == 1; }, 20000));
        QVERIFY(QTest::qWaitFor([this] { return outboxLines().isEmpty(); }, 10000));
        QString told;
        const QString line =
            u"Nota da fila entregue a 127.0.0.6:%1: \"Depois do kill\""_s.arg(m_port);
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         told += QString::fromUtf8(m_sender->readAllStandardError());
                         return told.contains(line);
                     },
                     5000),
                 qPrintable(told));
        // Nothing more arrives: not from this sender, not after another start.
        stopProcess(*m_sender);
        QVERIFY(startSender());
        QTest::qWait(1000);
        QCOMPARE(receivedNotes(), 1);
        const Result<NoteRecord> note =
            NoteStore(notesDir()).LoadNote(NoteStore(notesDir()).noteFiles().value(0));
        QVERIFY(note.ok());
        QCOMPARE(note->titleText(), u"Depois do kill"_s);
    }

    // Two headless senders over one outbox: each entry arrives once.
    void twoSendersDeliverOnce()
    {
        for (const QString& title : {u"um"_s, u"dois"_s, u"três"_s})
            QCOMPARE(send({u"127.0.0.6"_s}, true, title).code, 0);
        QVERIFY(startSender());
        QProcess other;
        const quint16 otherPort = freePort(u"127.0.0.7"_s);
        QVERIFY(startHeadless(other, environment(u"s"_s),
                              {u"--bind"_s, u"127.0.0.7"_s, u"--port"_s, QString::number(otherPort),
                               u"--notes-dir"_s, path(u"s-notes"_s)},
                              "Recebendo notas em 127.0.0.7:" + QByteArray::number(otherPort)));
        QVERIFY(startReceiver());
        QVERIFY(QTest::qWaitFor([this] { return outboxLines().isEmpty(); }, 20000));
        QTest::qWait(1000);
        stopProcess(other);
        QCOMPARE(receivedNotes(), 3);
        const QString told =
            QString::fromUtf8(m_sender->readAllStandardError() + other.readAllStandardError());
        QCOMPARE(told.count(u"Nota da fila entregue"_s), 3);
    }

    // A connection from the recipient's address starts a delivery at once, long before the
    // back-off would.
    void connectionFromRecipientDelivers()
    {
        QVERIFY(send({u"127.0.0.6"_s}, true).code == 0);
        QVERIFY(startSender());
        QVERIFY(QTest::qWaitFor(
            [this] {
                const QList<QStringList> lines = outboxLines();
                return lines.size() == 1 && lines.first().value(3).toInt() >= 6;
            },
            30000)); // from here the next attempt is 6 s away
        QVERIFY(startReceiver());
        QTcpSocket visitor;
        QVERIFY(visitor.bind(QHostAddress(u"127.0.0.6"_s), 0));
        visitor.connectToHost(QHostAddress(u"127.0.0.7"_s), m_senderPort);
        QVERIFY(visitor.waitForConnected(5000));
        QVERIFY(QTest::qWaitFor([this] { return receivedNotes() == 1; }, 2000));
    }
};

QTEST_GUILESS_MAIN(TestCliOutbox)
#include "TestCliOutbox.moc"
