/*
 * Tests the two helpers behind the peers command: Cli::peerLines, which turns discovered peers
 * into tab-separated output lines, and Cli::parseWaitMs, which turns a wait given in seconds into
 * milliseconds or refuses it. Each test is table-driven: the _data slot adds named rows, and the
 * matching slot fetches each row and compares the result of one call.
 */
#include "cli/CliPeers.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds a DiscoveredPeer with an empty address list, then parses each text in turn as a
// QHostAddress. The order is kept, which the several-addresses row relies on.
DiscoveredPeer peer(const QString& name, const QStringList& addresses, quint16 port)
{
    DiscoveredPeer p{name, {}, port};
    for (const QString& a : addresses)
        p.addresses.append(QHostAddress(a));
    return p;
}

} // namespace

// What quillpost peers prints and which waits it takes; the browsing itself is the discovery's.
class TestCliPeers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lines_data()
    {
        QTest::addColumn<QList<DiscoveredPeer>>("peers");
        QTest::addColumn<QStringList>("lines");
        // No peers give no lines at all, not one empty line.
        QTest::newRow("none") << QList<DiscoveredPeer>() << QStringList();
        // Each line is address, port and name, separated by tabs. A space or a # in a name passes
        // through unchanged.
        QTest::newRow("address, port, name")
            << QList<DiscoveredPeer>{peer(u"qp-b"_s, {u"10.77.0.2"_s}, 41002),
                                     peer(u"qp-c #2"_s, {u"10.77.0.3"_s}, 32661)}
            << QStringList{u"10.77.0.2\t41002\tqp-b"_s, u"10.77.0.3\t32661\tqp-c #2"_s};
        QTest::newRow("the first of several addresses")
            << QList<DiscoveredPeer>{peer(u"pc"_s, {u"10.0.0.1"_s, u"192.168.0.1"_s}, 5)}
            << QStringList{u"10.0.0.1\t5\tpc"_s};
        // A name comes from the network: it cannot add a field or a line.
        QTest::newRow("name with tab and line break")
            << QList<DiscoveredPeer>{peer(u"a\tb\nc"_s, {u"10.0.0.1"_s}, 5)}
            << QStringList{u"10.0.0.1\t5\ta\\tb\\nc"_s};
    }
    void lines()
    {
        QFETCH(QList<DiscoveredPeer>, peers);
        QFETCH(QStringList, lines);
        QCOMPARE(Cli::peerLines(peers), lines);
    }

    void waits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("ms"); // -1: refused
        QTest::newRow("seconds") << u"2"_s << 2000;
        QTest::newRow("fraction") << u"0.5"_s << 500;
        QTest::newRow("an hour") << u"3600"_s << 3600000;
        // 0.0001 s is 0.1 ms, yet it gives 1 rather than 0, so a positive wait is not rounded down
        // to zero.
        QTest::newRow("tiny but not zero") << u"0.0001"_s << 1;
        // Zero and negative waits are refused. The upper bound is one hour: 3600 is taken and
        // 3600.5 is refused.
        QTest::newRow("zero") << u"0"_s << -1;
        QTest::newRow("negative") << u"-1"_s << -1;
        QTest::newRow("over an hour") << u"3600.5"_s << -1;
        QTest::newRow("not a number") << u"two"_s << -1;
        QTest::newRow("empty") << QString() << -1;
        // The texts inf and nan are refused even though they read as floating-point values.
        QTest::newRow("infinite") << u"inf"_s << -1;
        QTest::newRow("nan") << u"nan"_s << -1;
    }
    void waits()
    {
        QFETCH(QString, text);
        QFETCH(int, ms);
        const std::optional<int> wait = Cli::parseWaitMs(text);
        // value_or(-1) turns a refusal, an empty optional, into the -1 the rows use.
        QCOMPARE(wait.value_or(-1), ms);
    }
};

QTEST_GUILESS_MAIN(TestCliPeers)
#include "TestCliPeers.moc"
