/*
 * Keeps the base discovery's table of computers, keyed by instance name, with one resolution per
 * interface and protocol pair for each, and turns it into DiscoveredPeer views. Implementations
 * feed it through announcementResolved, announcementRemoved and forgetAll. Each compares a
 * computer's view before and after the change to choose between peerAppeared, peerChanged,
 * peerGone and peerSeen. setReady and setUnavailable track whether the service answered, and
 * create hands out this do-nothing base when "Descoberta" is 0.
 */
#include "net/PeerDiscovery.h"

#include "platform/Settings.h"

#include <QTextStream>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

std::unique_ptr<PeerDiscovery> PeerDiscovery::create(QObject* parent)
{
    if (!enabledInSettings())
        return std::make_unique<PeerDiscovery>(parent);
    return createSystem(parent);
}

bool PeerDiscovery::enabledInSettings()
{
    // A missing "Descoberta" counts as on, as does any value but 0.
    return platform::Settings().dword(u"Descoberta"_s).value_or(1) != 0;
}

PeerDiscovery::PeerDiscovery(QObject* parent) : QObject(parent)
{
    // Registered so a DiscoveredPeer can travel in queued signals and QVariant.
    qRegisterMetaType<DiscoveredPeer>();
}

PeerDiscovery::~PeerDiscovery() = default;

// In the base these do nothing, so nothing fills the table here.
void PeerDiscovery::publish(quint16, const QHostAddress&) {}

void PeerDiscovery::withdraw() {}

void PeerDiscovery::startBrowsing() {}

QList<DiscoveredPeer> PeerDiscovery::peers() const
{
    QList<DiscoveredPeer> list;
    // The map yields names in case-sensitive order, which the stable sort keeps among names that
    // differ only in case: "Beta", "alpha", "beta" become "alpha", "Beta", "beta".
    for (auto i = m_entries.cbegin(); i != m_entries.cend(); ++i)
        list.append(peerOf(i.value(), i.key()));
    // Names as a person reads them; equal ones (which DNS-SD does not allow) by their bytes.
    std::stable_sort(list.begin(), list.end(),
                     [](const DiscoveredPeer& a, const DiscoveredPeer& b) {
                         return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
                     });
    return list;
}

DiscoveredPeer PeerDiscovery::peerOf(const Entry& entry, const QString& name) const
{
    DiscoveredPeer peer;
    peer.name = name;
    quint64 latest = 0;
    for (const Resolution& r : entry) {
        if (!peer.addresses.contains(r.address))
            peer.addresses.append(r.address);
        // The newest resolution gives the port: order 3 with port 5000 on one interface and order
        // 7 with port 6000 on another give 6000. Orders start at 1, so the first resolution always
        // passes.
        if (r.order >= latest) {
            latest = r.order;
            peer.port = r.port;
        }
    }
    std::sort(peer.addresses.begin(), peer.addresses.end(),
              [](const QHostAddress& a, const QHostAddress& b) {
                  return a.toIPv4Address() < b.toIPv4Address();
              });
    return peer;
}

void PeerDiscovery::announcementResolved(const Announcement& announcement,
                                         const QHostAddress& address, quint16 port)
{
    // Notes travel over IPv4 only; a port of 0 reaches nobody.
    bool isIpv4 = false;
    address.toIPv4Address(&isIpv4);
    if (!isIpv4 || port == 0 || announcement.name.isEmpty())
        return;
    // Rebuilt from its 32-bit value so an IPv4-mapped IPv6 address equals the plain IPv4 one in
    // the entries and in the sorted address list.
    const QHostAddress ipv4(address.toIPv4Address());
    const auto where = std::make_pair(announcement.interfaceIndex, announcement.protocol);
    const auto found = m_entries.constFind(announcement.name);
    const bool known = found != m_entries.cend();
    const DiscoveredPeer before = known ? peerOf(*found, announcement.name) : DiscoveredPeer();
    Entry& entry = m_entries[announcement.name];
    const auto old = entry.constFind(where);
    // A repeat of the same address and port keeps its old order, so it neither shifts which port
    // wins nor emits peerSeen.
    const bool sameAsBefore = old != entry.cend() && old->address == ipv4 && old->port == port;
    if (!sameAsBefore)
        entry[where] = Resolution{ipv4, port, ++m_resolutions};
    const DiscoveredPeer after = peerOf(entry, announcement.name);
    if (!known)
        Q_EMIT peerAppeared(after);
    else if (after != before)
        Q_EMIT peerChanged(after);
    if (!sameAsBefore)
        Q_EMIT peerSeen(ipv4, port);
}

void PeerDiscovery::announcementRemoved(const Announcement& announcement)
{
    const auto found = m_entries.find(announcement.name);
    if (found == m_entries.end())
        return;
    const DiscoveredPeer before = peerOf(*found, announcement.name);
    found->remove(std::make_pair(announcement.interfaceIndex, announcement.protocol));
    if (found->isEmpty()) {
        m_entries.erase(found);
        Q_EMIT peerGone(announcement.name);
        return;
    }
    const DiscoveredPeer after = peerOf(*found, announcement.name);
    if (after != before)
        Q_EMIT peerChanged(after);
}

void PeerDiscovery::forgetAll()
{
    const QStringList names = m_entries.keys();
    m_entries.clear();
    for (const QString& name : names)
        Q_EMIT peerGone(name);
}

void PeerDiscovery::setReady()
{
    m_unavailableReason.clear();
    m_ready = true;
    Q_EMIT ready();
}

void PeerDiscovery::setUnavailable(const QString& reason)
{
    m_ready = true;
    if (!m_unavailableReason.isEmpty())
        return;
    m_unavailableReason = reason.isEmpty() ? tr("descoberta indisponível") : reason;
    Q_EMIT unavailable(m_unavailableReason);
}

void PeerDiscovery::reportProblemsOnStandardError()
{
    if (m_reporting)
        return;
    m_reporting = true;
    // Each connection gets its own said flag, so each kind of problem prints at most once per run
    // however often it is emitted.
    const auto once = [](const QString& line) {
        return [line, said = false](const QString& reason) mutable {
            if (std::exchange(said, true))
                return;
            QTextStream(stderr) << line.arg(reason) << Qt::endl;
        };
    };
    connect(this, &PeerDiscovery::unavailable, this, once(tr("Descoberta desligada: %1")));
    connect(this, &PeerDiscovery::publishFailed, this, once(tr("Descoberta: %1")));
}
