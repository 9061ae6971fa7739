// Discovery through the Avahi daemon's D-Bus interface on the system bus. Every call is
// asynchronous and never starts the daemon (a disabled daemon stays off); the daemon's own
// objects (entry group, browser, resolvers) are freed when we are done with them, and by the
// daemon itself when this program's connection ends.
//
// An object the daemon makes may emit signals before the call that made it has answered with
// its path; signals nobody subscribed to yet are lost. The browser is therefore made with Avahi
// 0.8's ServiceBrowserPrepare, subscribed to by its path, and only then started. Resolvers
// answer at once even when made with ServiceResolverPrepare (Debian's 0.8 sends Found before
// Start), so their Found signal is subscribed to for every path before the first resolver is
// made, and a result is matched to its computer by the service it names.

#include "net/AvahiMessages.h"
#include "net/PeerDiscovery.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QNetworkInterface>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

const QString kService = u"org.freedesktop.Avahi"_s;
const QString kServerInterface = u"org.freedesktop.Avahi.Server"_s;
const QString kServer2Interface = u"org.freedesktop.Avahi.Server2"_s;
const QString kGroupInterface = u"org.freedesktop.Avahi.EntryGroup"_s;
const QString kBrowserInterface = u"org.freedesktop.Avahi.ServiceBrowser"_s;
const QString kResolverInterface = u"org.freedesktop.Avahi.ServiceResolver"_s;
const QString kCollisionError = u"org.freedesktop.Avahi.CollisionError"_s;

constexpr int kAnyInterface = -1;
constexpr int kProtocolIpv4 = 0; // AVAHI_PROTO_INET: notes travel over IPv4 only

enum ServerState
{
    ServerRegistering = 1,
    ServerRunning = 2,
    ServerCollision = 3,
    ServerFailure = 4,
};
enum GroupState
{
    GroupCollision = 3,
    GroupFailure = 4,
};

// A name taken by another computer is replaced by Avahi's next choice at most this often.
constexpr int kMaxRenames = 50;

} // namespace

class AvahiDiscovery : public PeerDiscovery
{
    Q_OBJECT
public:
    explicit AvahiDiscovery(QObject* parent)
        : PeerDiscovery(parent), m_bus(QDBusConnection::systemBus())
    {
        qDBusRegisterMetaType<QList<QByteArray>>();
    }

    ~AvahiDiscovery() override
    {
        withdraw();
        freeBrowsing();
    }

    void publish(quint16 port, const QHostAddress& listenAddress) override
    {
        withdraw();
        if (listenAddress.isLoopback())
            return; // nobody else could reach it
        m_publishInterface = interfaceOf(listenAddress);
        m_publishPort = port;
        if (m_publishedName.isEmpty())
            m_publishedName = AvahiMessages::instanceName(QSysInfo::machineHostName());
        start();
        if (m_running)
            registerService();
    }

    void withdraw() override
    {
        m_publishPort = 0;
        if (!m_groupPath.isEmpty()) {
            m_bus.disconnect(kService, m_groupPath, kGroupInterface, u"StateChanged"_s, this,
                             SLOT(onGroupStateChanged(int, QString)));
            fireAndForget(m_groupPath, kGroupInterface, u"Free"_s);
            m_groupPath.clear();
        }
    }

    void startBrowsing() override
    {
        m_browse = true;
        start();
        if (m_running && m_browserPath.isEmpty())
            createBrowser();
    }

private Q_SLOTS:
    // QtDBus connects D-Bus signals by slot name only.
    void onServerStateChanged(int state, const QString& error) { serverState(state, error); }
    void onOwnerChanged(const QString&, const QString&, const QString& newOwner)
    {
        // The daemon's objects went with it: a new daemon starts from nothing.
        ++m_generation;
        m_running = false;
        m_groupPath.clear();
        m_browserPath.clear();
        m_resolvers.clear();
        forgetAll();
        if (newOwner.isEmpty())
            setUnavailable(tr("o daemon Avahi parou"));
        else
            askState();
    }
    void onGroupStateChanged(int state, const QString& error)
    {
        if (state == GroupCollision)
            rename();
        else if (state == GroupFailure)
            Q_EMIT publishFailed(tr("o Avahi não anunciou este computador: %1").arg(error));
    }
    void onItemNew(const QDBusMessage& message)
    {
        const std::optional<AvahiMessages::Item> item =
            AvahiMessages::parseItem(message.arguments());
        if (!item || m_resolvers.contains(item->key()))
            return;
        // Our own announcement is not another computer.
        if (item->isOurOwn() || (item->isLocal() && item->name == m_publishedName))
            return;
        createResolver(*item);
    }
    void onItemRemove(const QDBusMessage& message)
    {
        const std::optional<AvahiMessages::Item> item =
            AvahiMessages::parseItem(message.arguments());
        if (!item)
            return;
        freeResolver(item->key());
        announcementRemoved({item->interfaceIndex, item->protocol, item->name});
    }
    void onBrowserFailure(const QString& error)
    {
        setUnavailable(tr("o Avahi não procura outros computadores: %1").arg(error));
    }
    void onFound(const QDBusMessage& message)
    {
        const std::optional<AvahiMessages::Resolved> found =
            AvahiMessages::parseFound(message.arguments());
        // A resolver's first answer may come before its path: the service it names tells.
        if (!found || !m_resolvers.contains(found->item.key()))
            return;
        announcementResolved({found->item.interfaceIndex, found->item.protocol, found->item.name},
                             found->address, found->port);
    }
    void onResolverFailure(const QDBusMessage& message)
    {
        // The computer did not answer: it stays unlisted until it is announced again.
        for (auto i = m_resolvers.cbegin(); i != m_resolvers.cend(); ++i) {
            if (!i.value().isEmpty() && i.value() == message.path()) {
                freeResolver(i.key());
                return;
            }
        }
    }

private:
    using Key = AvahiMessages::Item::Key;

    void start()
    {
        if (m_started)
            return;
        m_started = true;
        if (!m_bus.isConnected()) {
            const QString reason =
                tr("sem barramento de sistema do D-Bus (%1)").arg(m_bus.lastError().message());
            QTimer::singleShot(0, this, [this, reason] { setUnavailable(reason); });
            return;
        }
        auto* watcher = new QDBusServiceWatcher(kService, m_bus,
                                                QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                &AvahiDiscovery::onOwnerChanged);
        m_bus.connect(kService, u"/"_s, kServerInterface, u"StateChanged"_s, this,
                      SLOT(onServerStateChanged(int, QString)));
        askState();
    }

    void askState()
    {
        call(u"/"_s, kServerInterface, u"GetState"_s, {}, [this](const QDBusMessage& reply) {
            if (reply.type() == QDBusMessage::ErrorMessage) {
                setUnavailable(tr("nenhum daemon Avahi no barramento de sistema (%1)")
                                   .arg(reply.errorMessage()));
                return;
            }
            serverState(reply.arguments().value(0).toInt(), {});
        });
    }

    void serverState(int state, const QString& error)
    {
        if (state == ServerRunning) {
            if (m_running)
                return;
            m_running = true;
            setReady();
            if (m_browse && m_browserPath.isEmpty())
                createBrowser();
            if (m_publishPort)
                registerService();
        } else if (state == ServerRegistering || state == ServerCollision) {
            // The host name is changing: the announcement is made again once it has settled.
            m_running = false;
            if (!m_groupPath.isEmpty())
                fireAndForget(m_groupPath, kGroupInterface, u"Reset"_s);
        } else if (state == ServerFailure) {
            m_running = false;
            setUnavailable(tr("o daemon Avahi falhou: %1").arg(error));
        }
    }

    void registerService()
    {
        if (!m_groupPath.isEmpty()) {
            addService();
            return;
        }
        call(u"/"_s, kServerInterface, u"EntryGroupNew"_s, {}, [this](const QDBusMessage& reply) {
            const QString path = objectPath(reply);
            if (path.isEmpty()) {
                Q_EMIT publishFailed(
                    tr("o Avahi não anunciou este computador: %1").arg(reply.errorMessage()));
                return;
            }
            if (!m_publishPort) { // withdrawn meanwhile
                fireAndForget(path, kGroupInterface, u"Free"_s);
                return;
            }
            m_groupPath = path;
            m_bus.connect(kService, path, kGroupInterface, u"StateChanged"_s, this,
                          SLOT(onGroupStateChanged(int, QString)));
            addService();
        });
    }

    void addService()
    {
        const QString group = m_groupPath;
        const QVariantList arguments =
            AvahiMessages::addServiceArguments(m_publishInterface, kProtocolIpv4, m_publishedName,
                                               QString::fromLatin1(kServiceType), m_publishPort);
        call(group, kGroupInterface, u"AddService"_s, arguments,
             [this, group](const QDBusMessage& reply) {
                 if (group != m_groupPath)
                     return;
                 if (reply.type() == QDBusMessage::ErrorMessage) {
                     // Another program here announces this name: take Avahi's next one.
                     if (reply.errorName() == kCollisionError)
                         rename();
                     else
                         Q_EMIT publishFailed(tr("o Avahi não anunciou este computador: %1")
                                                  .arg(reply.errorMessage()));
                     return;
                 }
                 call(group, kGroupInterface, u"Commit"_s, {}, [this](const QDBusMessage& done) {
                     if (done.type() == QDBusMessage::ErrorMessage)
                         Q_EMIT publishFailed(tr("o Avahi não anunciou este computador: %1")
                                                  .arg(done.errorMessage()));
                 });
             });
    }

    // A name conflict is settled the DNS-SD way: Avahi picks the next name ("host #2"), we
    // announce under it.
    void rename()
    {
        if (++m_renames > kMaxRenames) {
            Q_EMIT publishFailed(tr("o Avahi não anunciou este computador: nome em conflito (%1)")
                                     .arg(m_publishedName));
            return;
        }
        call(u"/"_s, kServerInterface, u"GetAlternativeServiceName"_s, {m_publishedName},
             [this](const QDBusMessage& reply) {
                 const QString name = reply.arguments().value(0).toString();
                 if (reply.type() == QDBusMessage::ErrorMessage || name.isEmpty() ||
                     m_groupPath.isEmpty())
                     return;
                 m_publishedName = name;
                 const QString group = m_groupPath;
                 call(group, kGroupInterface, u"Reset"_s, {}, [this, group](const QDBusMessage&) {
                     if (group == m_groupPath && m_publishPort)
                         addService();
                 });
             });
    }

    void createBrowser()
    {
        m_browserPath = u"-"_s; // being made
        const QVariantList arguments{kAnyInterface, kProtocolIpv4,
                                     QString::fromLatin1(kServiceType), QString(), 0u};
        call(u"/"_s, kServer2Interface, u"ServiceBrowserPrepare"_s, arguments,
             [this](const QDBusMessage& reply) {
                 const QString path = objectPath(reply);
                 if (path.isEmpty()) {
                     m_browserPath.clear();
                     setUnavailable(reply.errorName() ==
                                            "org.freedesktop.DBus.Error.UnknownMethod"_L1
                                        ? tr("o daemon Avahi é antigo demais (0.8 ou mais novo)")
                                        : tr("o Avahi não procura outros computadores: %1")
                                              .arg(reply.errorMessage()));
                     return;
                 }
                 m_browserPath = path;
                 m_bus.connect(kService, QString(), kResolverInterface, u"Found"_s, this,
                               SLOT(onFound(QDBusMessage)));
                 m_bus.connect(kService, QString(), kResolverInterface, u"Failure"_s, this,
                               SLOT(onResolverFailure(QDBusMessage)));
                 m_bus.connect(kService, path, kBrowserInterface, u"ItemNew"_s, this,
                               SLOT(onItemNew(QDBusMessage)));
                 m_bus.connect(kService, path, kBrowserInterface, u"ItemRemove"_s, this,
                               SLOT(onItemRemove(QDBusMessage)));
                 m_bus.connect(kService, path, kBrowserInterface, u"Failure"_s, this,
                               SLOT(onBrowserFailure(QString)));
                 fireAndForget(path, kBrowserInterface, u"Start"_s);
             });
    }

    void createResolver(const AvahiMessages::Item& item)
    {
        const Key key = item.key();
        m_resolvers.insert(key, QString()); // being made
        const QVariantList arguments{item.interfaceIndex, item.protocol, item.name, item.type,
                                     item.domain,         kProtocolIpv4, 0u};
        call(u"/"_s, kServer2Interface, u"ServiceResolverPrepare"_s, arguments,
             [this, key](const QDBusMessage& reply) {
                 const QString path = objectPath(reply);
                 const auto found = m_resolvers.find(key);
                 if (found == m_resolvers.end() || !found->isEmpty()) {
                     // The computer went while its resolver was being made.
                     if (!path.isEmpty())
                         fireAndForget(path, kResolverInterface, u"Free"_s);
                     return;
                 }
                 if (path.isEmpty()) {
                     m_resolvers.erase(found);
                     return;
                 }
                 *found = path;
                 fireAndForget(path, kResolverInterface, u"Start"_s);
             });
    }

    void freeResolver(const Key& key)
    {
        const QString path = m_resolvers.take(key);
        if (!path.isEmpty())
            fireAndForget(path, kResolverInterface, u"Free"_s);
    }

    void freeBrowsing()
    {
        const QList<Key> keys = m_resolvers.keys();
        for (const Key& key : keys)
            freeResolver(key);
        if (m_browserPath.startsWith(u'/'))
            fireAndForget(m_browserPath, kBrowserInterface, u"Free"_s);
        m_browserPath.clear();
    }

    // Asks the daemon and hands its answer (or error) to done on this thread. Answers that come
    // after the daemon changed, or after this object went, are dropped.
    void call(const QString& path, const QString& interface, const QString& method,
              const QVariantList& arguments, std::function<void(const QDBusMessage&)> done)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
        message.setArguments(arguments);
        message.setAutoStartService(false);
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
        const quint64 generation = m_generation;
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, generation, done = std::move(done)](QDBusPendingCallWatcher* w) {
                    w->deleteLater();
                    if (generation == m_generation)
                        done(w->reply());
                });
    }

    void fireAndForget(const QString& path, const QString& interface, const QString& method)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
        message.setAutoStartService(false);
        m_bus.send(message);
    }

    static QString objectPath(const QDBusMessage& reply)
    {
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        return qvariant_cast<QDBusObjectPath>(reply.arguments().value(0)).path();
    }

    // The interface a receiver bound to this address is reached on; any for "any".
    static int interfaceOf(const QHostAddress& address)
    {
        if (address.isNull() || address == QHostAddress::AnyIPv4 || address == QHostAddress::Any)
            return kAnyInterface;
        const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
        for (const QNetworkInterface& i : interfaces) {
            for (const QNetworkAddressEntry& entry : i.addressEntries()) {
                if (entry.ip().isEqual(address))
                    return i.index();
            }
        }
        return kAnyInterface;
    }

    QDBusConnection m_bus;
    quint64 m_generation = 0; // the daemon's: bumped when it goes or comes
    bool m_started = false;
    bool m_running = false;
    bool m_browse = false;
    quint16 m_publishPort = 0; // 0: nothing to announce
    int m_publishInterface = kAnyInterface;
    QString m_publishedName;
    int m_renames = 0;
    QString m_groupPath;
    QString m_browserPath;
    QMap<Key, QString> m_resolvers; // object paths; empty while one is being made
};

std::unique_ptr<PeerDiscovery> PeerDiscovery::createSystem(QObject* parent)
{
    return std::make_unique<AvahiDiscovery>(parent);
}

#include "PeerDiscoveryAvahi.moc"
