#pragma once

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

// A computer running Quillpost, as DNS-SD announces it (service type _quillpost._tcp).
struct DiscoveredPeer
{
    QString name;                  // the instance name: the computer's host name
    QList<QHostAddress> addresses; // IPv4, in ascending order
    quint16 port = 0;              // where its receiver listens

    bool operator==(const DiscoveredPeer&) const = default;
};

// Finds the other Quillposts of the local network and makes this one known to them, through the
// system's DNS-SD service (Avahi on Linux, the DNS-SD API on Windows); no multicast of our own.
// Publishing and browsing run on the window thread's event loop without ever waiting on it.
//
// This base class keeps the table of computers seen now and does nothing itself: it is what a
// build without DNS-SD, or a run with "Descoberta" set to 0, gets. Implementations feed the
// table through the protected members, one announcement at a time.
class PeerDiscovery : public QObject
{
    Q_OBJECT
public:
    static constexpr char kServiceType[] = "_quillpost._tcp";

    // What this build finds peers with, or the base class when "Descoberta" is 0.
    static std::unique_ptr<PeerDiscovery> create(QObject* parent = nullptr);
    // "Descoberta": 1 (or missing) publishes and browses, 0 does neither.
    static bool enabledInSettings();
    // The system's DNS-SD service this build was made for (one file per system chooses).
    static std::unique_ptr<PeerDiscovery> createSystem(QObject* parent = nullptr);

    explicit PeerDiscovery(QObject* parent = nullptr);
    ~PeerDiscovery() override;

    // Announces this computer's receiver on the port, under the host name, for as long as it
    // runs; listenAddress, when it is not "any", limits the announcement to its interface (a
    // receiver bound to a loopback address is announced nowhere).
    virtual void publish(quint16 port, const QHostAddress& listenAddress = QHostAddress::AnyIPv4);
    // Takes the announcement back.
    virtual void withdraw();
    // Starts keeping the table of computers seen now.
    virtual void startBrowsing();

    // The computers seen now, by name.
    QList<DiscoveredPeer> peers() const;
    // False once the service said it cannot work (see unavailable()); true before it answered.
    bool isAvailable() const { return m_unavailableReason.isEmpty(); }
    QString unavailableReason() const { return m_unavailableReason; }
    // True once the service answered, one way or the other.
    bool isReady() const { return m_ready; }
    // Says on standard error, once per run, that discovery does not work or that this computer
    // could not be announced, and why.
    void reportProblemsOnStandardError();

Q_SIGNALS:
    void peerAppeared(const DiscoveredPeer& peer);
    void peerChanged(const DiscoveredPeer& peer);
    void peerGone(const QString& name);
    // A computer was seen at this address and port, newly or again: the moment to deliver what
    // waits for it.
    void peerSeen(const QHostAddress& address, quint16 port);
    // The service answered and works.
    void ready();
    // Discovery does not work (no daemon, no system bus, ...): the reason, for the user. Emitted
    // when it stops working, not again while it stays so.
    void unavailable(const QString& reason);
    // The announcement could not be made, with the reason; browsing may still work.
    void publishFailed(const QString& reason);

protected:
    // One announcement of a computer's service, on one network interface and protocol.
    struct Announcement
    {
        int interfaceIndex = -1;
        int protocol = -1;
        QString name;
    };
    // The service resolved to this address and port (again, when it changes).
    void announcementResolved(const Announcement& announcement, const QHostAddress& address,
                              quint16 port);
    // The service is no longer announced there.
    void announcementRemoved(const Announcement& announcement);
    // Every computer is forgotten (the service went away).
    void forgetAll();
    void setReady();
    void setUnavailable(const QString& reason);

private:
    struct Resolution
    {
        QHostAddress address;
        quint16 port = 0;
        quint64 order = 0; // the latest resolution of a computer gives its port
    };
    // A computer's resolutions, by interface and protocol.
    using Entry = QMap<std::pair<int, int>, Resolution>;
    DiscoveredPeer peerOf(const Entry& entry, const QString& name) const;

    QMap<QString, Entry> m_entries;
    quint64 m_resolutions = 0;
    QString m_unavailableReason;
    bool m_ready = false;
    bool m_reporting = false;
};

Q_DECLARE_METATYPE(DiscoveredPeer)
