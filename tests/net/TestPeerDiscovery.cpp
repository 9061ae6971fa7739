/*
 * Drives PeerDiscovery through FakeDiscovery, whose see, lose, loseAll, fail and answer calls feed
 * it events. It checks the sorted table of peers and the peerAppeared, peerChanged, peerSeen,
 * peerGone and unavailable signals that follow. The Descoberta setting decides whether create()
 * returns a working subclass or an inert base object. The pure helpers are tested on their own:
 * AvahiMessages parses and builds argument lists and derives an instance name from a host name,
 * and Recipient reads and writes host text with an optional port.
 */
#include "net/AvahiMessages.h"
#include "net/PeerDiscovery.h"
#include "net/Recipient.h"

#include "FakeDiscovery.h"
#include "TestSupport.h"

#include <QByteArrayList>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds the expected address list from text in the given order, so comparisons with it also check
// the order in which addresses were added.
QList<QHostAddress> addresses(const QStringList& texts)
{
    QList<QHostAddress> list;
    for (const QString& t : texts)
        list.append(QHostAddress(t));
    return list;
}

// An item message as parseItem takes it: interface 2, protocol 0, name, service type, domain and
// flags, six values in all. Rows below remove, retype or add one value to make it invalid.
QVariantList itemMessage(const QString& name, quint32 flags = 0)
{
    return {2, 0, name, u"_quillpost._tcp"_s, u"local"_s, flags};
}

// A resolved message of eleven values as parseFound takes it: the item's interface, protocol,
// name, type and domain, then the host name, a 0, the address as text, the port as quint16, the
// text records, and flags 8, which foundArguments expects to read as local.
QVariantList foundMessage(const QString& address, quint16 port)
{
    return {2,
            0,
            u"qp-b"_s,
            u"_quillpost._tcp"_s,
            u"local"_s,
            u"qp-b.local"_s,
            0,
            address,
            QVariant::fromValue(port),
            QVariant::fromValue(QByteArrayList{"v=1"}),
            8u};
}

} // namespace

class TestPeerDiscovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // init and cleanup run around every test function and every data row, so each one starts with
    // a new TempEnvironment.
    void init() { m_env = std::make_unique<TempEnvironment>(); }
    void cleanup() { m_env.reset(); }

    // The table of computers seen now, as announcements come and go.
    void computersComeChangeAndGo()
    {
        FakeDiscovery d;
        QSignalSpy appeared(&d, &PeerDiscovery::peerAppeared);
        QSignalSpy changed(&d, &PeerDiscovery::peerChanged);
        QSignalSpy gone(&d, &PeerDiscovery::peerGone);
        QSignalSpy seen(&d, &PeerDiscovery::peerSeen);

        // A first sighting of a usable answer emits peerAppeared with the peer, and peerSeen with
        // its address and port.
        d.see(u"qp-b"_s, u"10.77.0.2"_s, 41002);
        QCOMPARE(appeared.count(), 1);
        const DiscoveredPeer b = appeared.at(0).at(0).value<DiscoveredPeer>();
        QCOMPARE(b.name, u"qp-b"_s);
        QCOMPARE(b.addresses, addresses({u"10.77.0.2"_s}));
        QCOMPARE(b.port, quint16(41002));
        QCOMPARE(seen.count(), 1);
        QCOMPARE(seen.at(0).at(0).value<QHostAddress>(), QHostAddress(u"10.77.0.2"_s));
        QCOMPARE(seen.at(0).at(1).value<quint16>(), quint16(41002));

        // The same answer again changes nothing and is no new sighting.
        d.see(u"qp-b"_s, u"10.77.0.2"_s, 41002);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(seen.count(), 1);

        // Seen on a second interface: one computer with two addresses.
        d.see(u"qp-b"_s, u"192.168.1.9"_s, 41002, 3);
        // The fourth argument of see, 3, is used again by lose below. The second address merges
        // into the existing peer, so peerChanged fires rather than peerAppeared, and the list
        // keeps arrival order.
        QCOMPARE(appeared.count(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<DiscoveredPeer>().addresses,
                 addresses({u"10.77.0.2"_s, u"192.168.1.9"_s}));
        QCOMPARE(seen.count(), 2);

        // A restart on another port: the latest answer gives the port.
        d.see(u"qp-b"_s, u"10.77.0.2"_s, 41005);
        // Only the port differs, yet it counts as a sighting and raises peerSeen to three.
        QCOMPARE(d.peers().value(0).port, quint16(41005));
        QCOMPARE(seen.count(), 3);

        // Losing the peer on interface 3 removes only 192.168.1.9. The peer goes, with peerGone
        // carrying its name, only when its last address is lost.
        d.lose(u"qp-b"_s, 3);
        QCOMPARE(gone.count(), 0);
        QCOMPARE(d.peers().value(0).addresses, addresses({u"10.77.0.2"_s}));
        d.lose(u"qp-b"_s);
        QCOMPARE(gone.count(), 1);
        QCOMPARE(gone.at(0).at(0).toString(), u"qp-b"_s);
        QVERIFY(d.peers().isEmpty());
        // What was never seen cannot go.
        d.lose(u"nobody"_s);
        QCOMPARE(gone.count(), 1);
    }

    void peersAreSortedByName()
    {
        FakeDiscovery d;
        d.see(u"zeta"_s, u"10.0.0.3"_s, 32661);
        d.see(u"Alfa"_s, u"10.0.0.2"_s, 32661);
        d.see(u"beta"_s, u"10.0.0.1"_s, 32661);
        QStringList names;
        for (const DiscoveredPeer& p : d.peers())
            names << p.name;
        // peers() comes back sorted by name, whatever the order of sighting.
        QCOMPARE(names, (QStringList{u"Alfa"_s, u"beta"_s, u"zeta"_s}));
        QSignalSpy gone(&d, &PeerDiscovery::peerGone);
        // loseAll emits peerGone once for each of the three peers and leaves the table empty.
        d.loseAll();
        QCOMPARE(gone.count(), 3);
        QVERIFY(d.peers().isEmpty());
    }

    // Notes travel over IPv4: other answers make no computer.
    void unusableAnswersAreIgnored_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::newRow("IPv6") << u"qp"_s << u"fe80::1"_s << 41000;
        QTest::newRow("no address") << u"qp"_s << QString() << 41000;
        QTest::newRow("port 0") << u"qp"_s << u"10.0.0.1"_s << 0;
        QTest::newRow("no name") << QString() << u"10.0.0.1"_s << 41000;
    }
    // Each row breaks one rule: an IPv6 address, an empty address, port 0 or an empty name. None
    // of them emits anything or enters the table.
    void unusableAnswersAreIgnored()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(int, port);
        FakeDiscovery d;
        QSignalSpy appeared(&d, &PeerDiscovery::peerAppeared);
        QSignalSpy seen(&d, &PeerDiscovery::peerSeen);
        d.see(name, address, quint16(port));
        QCOMPARE(appeared.count(), 0);
        QCOMPARE(seen.count(), 0);
        QVERIFY(d.peers().isEmpty());
    }

    void unavailableIsSaidOnce()
    {
        FakeDiscovery d;
        // Before any outcome the fake counts as available but not ready; the first failure makes
        // it ready and unavailable.
        QVERIFY(d.isAvailable());
        QVERIFY(!d.isReady());
        QSignalSpy unavailable(&d, &PeerDiscovery::unavailable);
        d.fail(u"no daemon"_s);
        // A second failure while already unavailable emits nothing and keeps the first reason.
        // After answer(), a new failure is reported again, for two in all.
        d.fail(u"still none"_s);
        QCOMPARE(unavailable.count(), 1);
        QCOMPARE(unavailable.at(0).at(0).toString(), u"no daemon"_s);
        QVERIFY(!d.isAvailable());
        QVERIFY(d.isReady());
        QCOMPARE(d.unavailableReason(), u"no daemon"_s);
        // The daemon came back.
        d.answer();
        QVERIFY(d.isAvailable());
        d.fail(u"gone again"_s);
        QCOMPARE(unavailable.count(), 2);
    }

    // "Descoberta" 0: neither announced nor browsed, whatever the build has.
    void settingTurnsDiscoveryOff_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("missing") << QVariant() << true;
        QTest::newRow("1") << QVariant(1) << true;
        QTest::newRow("0") << QVariant(0) << false;
    }
    void settingTurnsDiscoveryOff()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, enabled);
        // Only rows with a value write the setting; the missing row checks that having no setting
        // means enabled.
        if (value.isValid())
            QVERIFY(platform::Settings().setDword(u"Descoberta"_s, value.toUInt()));
        QCOMPARE(PeerDiscovery::enabledInSettings(), enabled);
        const std::unique_ptr<PeerDiscovery> d = PeerDiscovery::create();
        // With discovery off, create() returns an object whose metaObject is the base class's own,
        // so no subclass is involved; with it on, it returns a subclass.
        QCOMPARE(d->metaObject() == &PeerDiscovery::staticMetaObject, !enabled);
        if (!enabled) {
            // Asked to work, it does nothing and says nothing.
            QSignalSpy unavailable(d.get(), &PeerDiscovery::unavailable);
            d->publish(41000);
            d->startBrowsing();
            QCoreApplication::processEvents();
            QCOMPARE(unavailable.count(), 0);
            QVERIFY(d->peers().isEmpty());
        }
    }

    void itemArguments_data()
    {
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<bool>("valid");
        QTest::newRow("item") << itemMessage(u"qp-b"_s, 0u) << true;
        QTest::newRow("empty name") << itemMessage(QString()) << false;
        // mid(0, 5) drops the flags. The next rows show that the flags must be a number, not text
        // that reads as one, and that a seventh value is refused as well.
        QTest::newRow("too few") << itemMessage(u"qp-b"_s).mid(0, 5) << false;
        QVariantList wrongType = itemMessage(u"qp-b"_s);
        wrongType[5] = u"8"_s;
        QTest::newRow("flags as text") << wrongType << false;
        QVariantList extra = itemMessage(u"qp-b"_s);
        extra.append(1);
        QTest::newRow("one too many") << extra << false;
    }
    void itemArguments()
    {
        QFETCH(QVariantList, arguments);
        QFETCH(bool, valid);
        const std::optional<AvahiMessages::Item> item = AvahiMessages::parseItem(arguments);
        QCOMPARE(item.has_value(), valid);
        if (valid) {
            QCOMPARE(item->interfaceIndex, 2);
            QCOMPARE(item->protocol, 0);
            QCOMPARE(item->name, u"qp-b"_s);
            QCOMPARE(item->type, u"_quillpost._tcp"_s);
            QCOMPARE(item->domain, u"local"_s);
        }
    }

    void itemFlags_data()
    {
        QTest::addColumn<uint>("flags");
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("ourOwn");
        // 8 in the flags makes an item local, and 8 with 16 makes it our own as well; 4 alone
        // makes it neither.
        QTest::newRow("from the network") << 4u << false << false;
        QTest::newRow("this computer") << (4u | 8u) << true << false;
        QTest::newRow("this program") << (8u | 16u) << true << true;
    }
    void itemFlags()
    {
        QFETCH(uint, flags);
        QFETCH(bool, local);
        QFETCH(bool, ourOwn);
        const std::optional<AvahiMessages::Item> item =
            AvahiMessages::parseItem(itemMessage(u"qp-b"_s, flags));
        QVERIFY(item);
        QCOMPARE(item->isLocal(), local);
        QCOMPARE(item->isOurOwn(), ourOwn);
    }

    void foundArguments_data()
    {
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<bool>("valid");
        QTest::newRow("found") << foundMessage(u"10.77.0.2"_s, 41002) << true;
        // A host name where the address belongs, a port sent as a plain int instead of quint16, a
        // list cut to nine values and an empty name are each refused.
        QTest::newRow("not an address") << foundMessage(u"qp-b.local"_s, 41002) << false;
        QVariantList portAsInt = foundMessage(u"10.77.0.2"_s, 41002);
        portAsInt[8] = 41002;
        QTest::newRow("port not a uint16") << portAsInt << false;
        QTest::newRow("cut short") << foundMessage(u"10.77.0.2"_s, 41002).mid(0, 9) << false;
        QVariantList noName = foundMessage(u"10.77.0.2"_s, 41002);
        noName[2] = QString();
        QTest::newRow("no name") << noName << false;
    }
    void foundArguments()
    {
        QFETCH(QVariantList, arguments);
        QFETCH(bool, valid);
        const std::optional<AvahiMessages::Resolved> found = AvahiMessages::parseFound(arguments);
        QCOMPARE(found.has_value(), valid);
        if (valid) {
            QCOMPARE(found->item.name, u"qp-b"_s);
            QCOMPARE(found->item.interfaceIndex, 2);
            QCOMPARE(found->host, u"qp-b.local"_s);
            QCOMPARE(found->address, QHostAddress(u"10.77.0.2"_s));
            QCOMPARE(found->port, quint16(41002));
            // The flags value 8 at the end of foundMessage makes the resolved item local, as in
            // itemFlags.
            QVERIFY(found->item.isLocal());
        }
    }

    void addServiceArguments()
    {
        // The list must carry exact meta types, not just values: interface -1 as Int, the third
        // value as UInt and port 41001 as UShort, nine values that end in the v=1 text record.
        const QVariantList a =
            AvahiMessages::addServiceArguments(-1, 0, u"qp-a"_s, u"_quillpost._tcp"_s, 41001);
        QCOMPARE(a.size(), 9);
        QCOMPARE(a.at(0).metaType().id(), int(QMetaType::Int));
        QCOMPARE(a.at(0).toInt(), -1);
        QCOMPARE(a.at(2).metaType().id(), int(QMetaType::UInt));
        QCOMPARE(a.at(3).toString(), u"qp-a"_s);
        QCOMPARE(a.at(4).toString(), u"_quillpost._tcp"_s);
        QVERIFY(a.at(5).toString().isEmpty()); // the daemon's own domain and host
        QVERIFY(a.at(6).toString().isEmpty());
        QCOMPARE(a.at(7).metaType().id(), int(QMetaType::UShort));
        QCOMPARE(a.at(7).toUInt(), 41001u);
        QCOMPARE(a.at(8).value<QByteArrayList>(), QByteArrayList{"v=1"});
    }

    void instanceName_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << u"qp-a"_s << u"qp-a"_s;
        QTest::newRow("dotted") << u"pc1.example.org"_s << u"pc1"_s;
        QTest::newRow("empty") << QString() << u"quillpost"_s;
        // The name is the host name up to its first dot, or quillpost when the host name is empty,
        // cut to 63 UTF-8 bytes. So 80 x give 63, and 40 é of two bytes each give 31, since 32
        // would be 64 bytes.
        QTest::newRow("long") << QString(80, u'x') << QString(63, u'x');
        QTest::newRow("long, accented") << QString(40, u'é') << QString(31, u'é');
    }
    void instanceName()
    {
        QFETCH(QString, host);
        QFETCH(QString, name);
        QCOMPARE(AvahiMessages::instanceName(host), name);
    }

    void recipientWithPort_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port"); // -1: none
        // Only text with a single colon, a non-empty host and a port of digits from 1 to 65535 is
        // split. Otherwise the whole text is the host and no port is set, so fe80::1 stays whole.
        QTest::newRow("address") << u"10.0.0.7"_s << u"10.0.0.7"_s << -1;
        QTest::newRow("address and port") << u"10.0.0.7:41002"_s << u"10.0.0.7"_s << 41002;
        QTest::newRow("host and port") << u"pc1:5"_s << u"pc1"_s << 5;
        QTest::newRow("port 0") << u"10.0.0.7:0"_s << u"10.0.0.7:0"_s << -1;
        QTest::newRow("port too large") << u"10.0.0.7:65536"_s << u"10.0.0.7:65536"_s << -1;
        QTest::newRow("no host") << u":41002"_s << u":41002"_s << -1;
        QTest::newRow("no port") << u"pc1:"_s << u"pc1:"_s << -1;
        QTest::newRow("not digits") << u"pc1:4x"_s << u"pc1:4x"_s << -1;
        QTest::newRow("two colons") << u"fe80::1"_s << u"fe80::1"_s << -1;
    }
    void recipientWithPort()
    {
        QFETCH(QString, text);
        QFETCH(QString, host);
        QFETCH(int, port);
        const Recipient r = Recipient::parse(text);
        QCOMPARE(r.host, host);
        QCOMPARE(r.port.has_value(), port >= 0);
        if (port >= 0)
            QCOMPARE(int(*r.port), port);
    }

    void recipientText()
    {
        // The port is written only when it differs from the third argument, 32661 here, and parse
        // reads the written text back to the same host and port.
        QCOMPARE(Recipient::text(u"10.0.0.7"_s, 32661, 32661), u"10.0.0.7"_s);
        QCOMPARE(Recipient::text(u"10.0.0.7"_s, 41002, 32661), u"10.0.0.7:41002"_s);
        const Recipient back = Recipient::parse(Recipient::text(u"10.0.0.7"_s, 41002, 32661));
        QCOMPARE(back.host, u"10.0.0.7"_s);
        QCOMPARE(back.port, std::optional<quint16>(41002));
    }

private:
    std::unique_ptr<TempEnvironment> m_env;
};

QTEST_GUILESS_MAIN(TestPeerDiscovery)
#include "TestPeerDiscovery.moc"
