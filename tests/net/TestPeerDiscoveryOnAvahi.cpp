// Discovery with the real parts: two computers made of network namespaces joined by a veth pair
// (10.77.0.1 and 10.77.0.2), each with its own system bus (dbus-daemon), its own Avahi daemon
// limited to its end of the pair, and Quillposts under host names of their own. Nothing here
// reaches the machine's own networks: every daemon and program runs inside the namespaces, and
// the Avahi daemons see only the veth pair. Needs root and ip netns; skips otherwise.

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kStepTimeoutMs = 15000;

QString findProgram(const QString& name)
{
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(name, {u"/usr/sbin"_s, u"/sbin"_s});
}

// The two computers, everything they run, and their removal (also when a test fails).
class Lab
{
public:
    struct Side
    {
        QString netns;
        QString veth;
        QString address;
        QString bus; // the D-Bus address of its system bus
    };

    Lab() : m_id(u"qp%1"_s.arg(getpid()))
    {
        for (const char* s : {"a", "b"}) {
            Side side;
            side.netns = m_id + QLatin1String(s);
            side.veth = m_id + u'v' + QLatin1String(s);
            side.address = s[0] == 'a' ? u"10.77.0.1"_s : u"10.77.0.2"_s;
            side.bus = u"unix:path="_s + m_dir.filePath(side.netns + u".bus"_s);
            m_sides.push_back(side);
        }
    }

    ~Lab()
    {
        // Programs before their daemons, daemons before the namespaces; each by its own pid.
        for (auto i = m_processes.rbegin(); i != m_processes.rend(); ++i)
            stopProcess(**i);
        for (const QString& netns : m_made)
            run({u"ip"_s, u"netns"_s, u"del"_s, netns});
    }

    const Side& side(int i) const { return m_sides.at(size_t(i)); }
    QString dir() const { return m_dir.path(); }

    // Empty when the lab stands; else why it cannot (the test skips).
    QString build()
    {
        if (geteuid() != 0)
            return u"needs root for network namespaces"_s;
        for (const QString& program :
             {u"ip"_s, u"unshare"_s, u"dbus-daemon"_s, u"avahi-daemon"_s, u"hostname"_s}) {
            if (findProgram(program).isEmpty())
                return program + u" is not installed (scripts/setup.sh installs it)"_s;
        }
        if (!m_dir.isValid())
            return u"no temporary folder"_s;
        for (const Side& s : m_sides) {
            const QString refused = run({u"ip"_s, u"netns"_s, u"add"_s, s.netns});
            if (!refused.isEmpty())
                return u"ip netns refused: "_s + refused;
            m_made.append(s.netns);
        }
        const QStringList steps[] = {
            {u"ip"_s, u"link"_s, u"add"_s, side(0).veth, u"netns"_s, side(0).netns, u"type"_s,
             u"veth"_s, u"peer"_s, u"name"_s, side(1).veth, u"netns"_s, side(1).netns},
        };
        for (const QStringList& step : steps) {
            if (const QString e = run(step); !e.isEmpty())
                return e;
        }
        for (const Side& s : m_sides) {
            for (const QStringList& step :
                 {QStringList{u"-n"_s, s.netns, u"addr"_s, u"add"_s, s.address + u"/24"_s, u"dev"_s,
                              s.veth},
                  QStringList{u"-n"_s, s.netns, u"link"_s, u"set"_s, u"lo"_s, u"up"_s},
                  QStringList{u"-n"_s, s.netns, u"link"_s, u"set"_s, s.veth, u"up"_s}}) {
                if (const QString e = run(QStringList{u"ip"_s} + step); !e.isEmpty())
                    return e;
            }
        }
        for (int i = 0; i < 2; ++i) {
            if (const QString e = startDaemons(i); !e.isEmpty())
                return e;
        }
        return {};
    }

    // A Quillpost in the side's namespace, under its own host name, with its own settings and
    // data folder (named by folder) and the side's system bus.
    QProcess* start(int i, const QString& hostName, const QString& folder,
                    const QStringList& arguments)
    {
        const Side& s = side(i);
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, s.bus);
        e.insert(u"QUILLPOST_SETTINGS"_s, m_dir.filePath(folder + u"/Quillpost.conf"_s));
        e.insert(u"QUILLPOST_DATA_DIR"_s, m_dir.filePath(folder));
        process->setProcessEnvironment(e);
        // Each step replaces itself with the next, so the pid is Quillpost's own.
        process->start(u"ip"_s, QStringList{u"netns"_s, u"exec"_s, s.netns, u"unshare"_s,
                                            u"--uts"_s, u"--"_s, u"sh"_s, u"-c"_s,
                                            u"hostname \"$1\" && shift && exec \"$@\""_s, u"sh"_s,
                                            hostName, QStringLiteral(QUILLPOST_BINARY)} +
                                    arguments);
        process->waitForStarted(kStepTimeoutMs);
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

    // A headless receiver; returns it once it listens (null when it did not start).
    QProcess* startReceiver(int i, const QString& hostName, quint16 port)
    {
        QProcess* p =
            start(i, hostName, hostName, {u"--headless"_s, u"--port"_s, QString::number(port)});
        const bool listening = QTest::qWaitFor(
            [p] {
                return p->state() != QProcess::Running ||
                       p->peek(4096).startsWith("Recebendo notas");
            },
            kStepTimeoutMs);
        return listening && p->state() == QProcess::Running ? p : nullptr;
    }

    // quillpost peers in the side's namespace: exit code and standard output.
    std::pair<int, QStringList> peers(int i, const QString& wait)
    {
        QProcess* p = start(i, u"browser"_s, u"browser"_s + QString::number(i),
                            {u"peers"_s, u"--wait"_s, wait});
        if (!p->waitForFinished(kStepTimeoutMs)) {
            stopProcess(*p);
            return {-1, {}};
        }
        const QString out = QString::fromUtf8(p->readAllStandardOutput());
        return {p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1,
                out.split(u'\n', Qt::SkipEmptyParts)};
    }

private:
    // Runs a setup command to its end; empty on success, else what it said.
    static QString run(const QStringList& command)
    {
        QProcess p;
        p.start(command.first(), command.mid(1));
        if (!p.waitForFinished(kStepTimeoutMs)) {
            stopProcess(p);
            return command.join(u' ') + u": no answer"_s;
        }
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return {};
        return command.join(u' ') + u": "_s + QString::fromUtf8(p.readAllStandardError()).trimmed();
    }

    QString startDaemons(int i)
    {
        const Side& s = side(i);
        const QString busConfig = m_dir.filePath(s.netns + u"-bus.conf"_s);
        const QString socket = s.bus.mid(QStringLiteral("unix:path=").size());
        // A system bus of the side's own: anybody here may own a name and call anyone.
        writeFile(busConfig,
                  u"<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration "
                  u"1.0//EN\"\n \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  u"<busconfig><type>system</type><listen>unix:path=%1</listen>"
                  u"<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
                  u"<allow own=\"*\"/><allow send_type=\"method_call\"/>"
                  u"<allow send_type=\"signal\"/><allow send_type=\"method_return\"/>"
                  u"<allow send_type=\"error\"/><allow receive_type=\"method_call\"/>"
                  u"<allow receive_type=\"signal\"/><allow receive_type=\"method_return\"/>"
                  u"<allow receive_type=\"error\"/></policy></busconfig>\n"_s.arg(socket)
                      .toUtf8());
        auto bus = std::make_unique<QProcess>();
        bus->start(findProgram(u"dbus-daemon"_s),
                   {u"--config-file="_s + busConfig, u"--nofork"_s, u"--nopidfile"_s});
        bus->waitForStarted(kStepTimeoutMs);
        QProcess* busProcess = bus.get();
        m_processes.push_back(std::move(bus));
        if (!QTest::qWaitFor(
                [&] {
                    return QFileInfo::exists(socket) || busProcess->state() != QProcess::Running;
                },
                kStepTimeoutMs) ||
            !QFileInfo::exists(socket))
            return u"dbus-daemon did not start: "_s +
                   QString::fromUtf8(busProcess->readAllStandardError());

        // Only the side's end of the pair; IPv4, as notes travel; no workstation record.
        const QString avahiConfig = m_dir.filePath(s.netns + u"-avahi.conf"_s);
        writeFile(avahiConfig, u"[server]\nhost-name=%1\nuse-ipv4=yes\nuse-ipv6=no\n"
                               u"allow-interfaces=%2\nenable-dbus=yes\n"
                               u"ratelimit-interval-usec=1000000\nratelimit-burst=1000\n"
                               u"[wide-area]\nenable-wide-area=no\n"
                               u"[publish]\npublish-hinfo=no\npublish-workstation=no\n"
                               u"[reflector]\nenable-reflector=no\n"_s.arg(s.netns, s.veth)
                                   .toUtf8());
        auto avahi = std::make_unique<QProcess>();
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, s.bus);
        avahi->setProcessEnvironment(e);
        avahi->setProcessChannelMode(QProcess::MergedChannels);
        // The daemon keeps its pid file and socket in /run/avahi-daemon: a private /run of its
        // own, in a mount namespace of its own.
        avahi->start(u"ip"_s, {u"netns"_s, u"exec"_s, s.netns, u"unshare"_s, u"--mount"_s, u"--"_s,
                               u"sh"_s, u"-c"_s,
                               u"mount -t tmpfs tmpfs /run && mkdir /run/avahi-daemon && "
                               u"exec \"$0\" --no-drop-root --no-chroot -f \"$1\""_s,
                               findProgram(u"avahi-daemon"_s), avahiConfig});
        avahi->waitForStarted(kStepTimeoutMs);
        QProcess* avahiProcess = avahi.get();
        m_processes.push_back(std::move(avahi));
        QByteArray said;
        const bool up = QTest::qWaitFor(
            [&] {
                said += avahiProcess->readAll();
                return said.contains("Server startup complete") ||
                       avahiProcess->state() != QProcess::Running;
            },
            kStepTimeoutMs);
        if (!up || !said.contains("Server startup complete"))
            return u"avahi-daemon did not start: "_s + QString::fromUtf8(said);
        return {};
    }

    QTemporaryDir m_dir;
    QString m_id;
    std::vector<Side> m_sides;
    QStringList m_made; // namespaces to delete
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace

class TestPeerDiscoveryOnAvahi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_lab = std::make_unique<Lab>();
        const QString why = m_lab->build();
        if (!why.isEmpty()) {
            m_lab.reset();
            QSKIP(qPrintable(why));
        }
    }
    void cleanupTestCase() { m_lab.reset(); }

    // Two receivers see each other within 2 s of the second start, on the ports they listen on.
    void computersSeeEachOther()
    {
        QVERIFY(m_lab->startReceiver(0, u"qp-a"_s, 41001));
        QElapsedTimer sinceStart;
        sinceStart.start();
        QVERIFY(m_lab->startReceiver(1, u"qp-b"_s, 41002));
        // The first moment A lists B, asked in short rounds (the figure, not the test).
        qint64 firstSeenMs = -1;
        for (int round = 0; round < 8 && firstSeenMs < 0; ++round) {
            const auto [code, lines] = m_lab->peers(0, u"0.25"_s);
            QCOMPARE(code, 0);
            if (lines.contains(u"10.77.0.2\t41002\tqp-b"_s))
                firstSeenMs = sinceStart.elapsed();
        }
        qInfo("A listed B %lld ms after B's receiver started", firstSeenMs);
        QVERIFY(firstSeenMs >= 0);

        // What the user runs: the default wait of 2 s, from either side. This computer's own
        // receiver is listed too: it runs on the network like any other.
        const auto [codeA, linesA] = m_lab->peers(0, u"2"_s);
        QCOMPARE(codeA, 0);
        QCOMPARE(linesA, (QStringList{u"10.77.0.1\t41001\tqp-a"_s, u"10.77.0.2\t41002\tqp-b"_s}));
        const auto [codeB, linesB] = m_lab->peers(1, u"2"_s);
        QCOMPARE(codeB, 0);
        QCOMPARE(linesB, linesA);
    }

    // A note sent to the address and port that discovery gave arrives.
    void noteSentToTheDiscoveredComputerArrives()
    {
        const auto [code, lines] = m_lab->peers(0, u"2"_s);
        QCOMPARE(code, 0);
        QString address, port;
        for (const QString& line : lines) {
            if (line.section(u'\t', 2) == u"qp-b"_s) {
                address = line.section(u'\t', 0, 0);
                port = line.section(u'\t', 1, 1);
            }
        }
        QCOMPARE(address, u"10.77.0.2"_s);
        QProcess* send = m_lab->start(0, u"qp-a"_s, u"qp-a-send"_s,
                                      {u"send"_s, u"--to"_s, address, u"--port"_s, port,
                                       u"--title"_s, u"Achado na rede"_s, u"Olá, B"_s});
        QVERIFY(send->waitForFinished(kStepTimeoutMs));
        const QString said = QString::fromUtf8(send->readAllStandardOutput());
        QCOMPARE(send->exitCode(), 0);
        QVERIFY2(said.contains(u"entregue a qp-b"_s), qPrintable(said));
        const QString notes = m_lab->dir() + u"/qp-b/Notes"_s;
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(notes).entryList({u"*.note"_s}).isEmpty(), 5000);
        const QStringList files = QDir(notes).entryList({u"*.note"_s});
        QCOMPARE(files.size(), 1);
        QProcess* show = m_lab->start(1, u"qp-b"_s, u"qp-b"_s, {u"show"_s, files.first()});
        QVERIFY(show->waitForFinished(kStepTimeoutMs));
        const QString note = QString::fromUtf8(show->readAllStandardOutput());
        QVERIFY2(note.contains(u"Achado na rede"_s) && note.contains(u"10.77.0.1"_s),
                 qPrintable(note));
    }

    // A second receiver under a name already announced takes Avahi's next name; a receiver
    // that stops takes its announcement with it.
    void nameConflictAndWithdrawal()
    {
        QProcess* second = m_lab->startReceiver(1, u"qp-b"_s, 41003);
        QVERIFY(second);
        QStringList lines;
        for (int round = 0; round < 8 && !lines.contains(u"10.77.0.2\t41003\tqp-b #2"_s); ++round)
            lines = m_lab->peers(0, u"0.5"_s).second;
        QVERIFY2(lines.contains(u"10.77.0.2\t41003\tqp-b #2"_s), qPrintable(lines.join(u'|')));
        QVERIFY(lines.contains(u"10.77.0.2\t41002\tqp-b"_s));

        stopProcess(*second);
        QCOMPARE(second->exitCode(), 0);
        for (int round = 0; round < 8 && lines.contains(u"10.77.0.2\t41003\tqp-b #2"_s); ++round)
            lines = m_lab->peers(0, u"0.5"_s).second;
        QCOMPARE(lines, (QStringList{u"10.77.0.1\t41001\tqp-a"_s, u"10.77.0.2\t41002\tqp-b"_s}));
    }

private:
    std::unique_ptr<Lab> m_lab;
};

QTEST_GUILESS_MAIN(TestPeerDiscoveryOnAvahi)
#include "TestPeerDiscoveryOnAvahi.moc"
