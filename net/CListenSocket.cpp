#include "net/CListenSocket.h"

#include "base/CodePage.h"
#include "contacts/CListaContatos.h"
#include "net/CClientSocket.h"
#include "net/CEnviaNote.h"
#include "net/DeliveryGuard.h"
#include "notes/StorageWorker.h"

#include "base/Ipv4.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// How long identifications gather before they are written to the contact file.
constexpr int kContactWriteDelayMs = 1000;
// How long a connection turned away may wait for its reset (see refuse()).
constexpr int kRefusalDelayMs = 200;

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(CListenSocket)
};

// Of the candidates, the one to give way: the one furthest below its rate; when all keep up
// (and not only those below it are wanted), the one that has been open longest for the fewest
// bytes. Null when there is none.
CClientSocket* slowest(const QList<CClientSocket*>& candidates, bool onlyBelowRate)
{
    CClientSocket* found = nullptr;
    double lowestPace = 1.0;
    for (CClientSocket* c : candidates) {
        const double pace = c->pace();
        if (pace < lowestPace) {
            lowestPace = pace;
            found = c;
        }
    }
    if (found || onlyBelowRate)
        return found;
    double most = -1.0;
    for (CClientSocket* c : candidates) {
        const double idleness = double(c->openForMs()) / double(c->bytesArrived() + 1);
        if (idleness > most) {
            most = idleness;
            found = c;
        }
    }
    return found;
}

// Why a connection gave way, in the user's words.
QString evictionReason(const QString& limit, const CClientSocket* victim)
{
    return victim->pace() < 1.0
               ? Text::tr("%1; deu lugar a outra por chegar abaixo da taxa mínima").arg(limit)
               : Text::tr("%1; deu lugar a outra por ocupá-lo havia mais tempo com menos bytes")
                     .arg(limit);
}

QString limitText(ResponderSession::Shared limit)
{
    return limit == ResponderSession::Shared::Memory
               ? Text::tr("a memória para notas em recepção estava cheia")
               : Text::tr("o espaço reservado no disco para notas em recepção estava cheio");
}

} // namespace

CListenSocket::CListenSocket(QObject* parent)
    : QObject(parent), m_settings(NetSettings::load()), m_server(new QTcpServer(this)),
      m_budget(m_settings.maxReceiveMemory), m_contactTimer(new QTimer(this))
{
    setIncomingFolder(QDir::tempPath());
    m_contactTimer->setSingleShot(true);
    connect(m_contactTimer, &QTimer::timeout, this, &CListenSocket::writeContacts);
    setHostName(GetLocalHostName());
    // Peers are on the LAN: a proxy from the environment would only be in the way.
    m_server->setProxy(QNetworkProxy::NoProxy);
    connect(m_server, &QTcpServer::newConnection, this, &CListenSocket::acceptPending);
}

CListenSocket::~CListenSocket()
{
    m_server->close();
    writeContacts(); // nothing learnt is lost at the end of the run
    // The connections go before the key pair they point to.
    qDeleteAll(m_connections);
    m_connections.clear();
}

void CListenSocket::setIncomingFolder(const QString& folder)
{
    m_disk.setFolder(folder);
}

void CListenSocket::setHostName(const QString& name)
{
    m_hostName = CodePage::fromUnicode(name);
    // A NUL would end the answer early.
    const qsizetype nul = m_hostName.indexOf('\0');
    if (nul >= 0)
        m_hostName.truncate(nul);
    // Senders read the answer with one read of 15 bytes: a longer answer leaves its end unread,
    // and they take it for the start of the public key.
    m_hostName.truncate(kMaxAnsweredNameBytes);
}

QString CListenSocket::socketErrorText(quint16 port)
{
    return Text::tr("Erro criando socket para a porta %1").arg(port);
}

QString CListenSocket::bindFailureReason(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::AddressInUseError:
        return Text::tr("A porta já está em uso por outro programa.");
    case QAbstractSocket::SocketAccessError:
        return Text::tr("Sem permissão para usar esta porta.");
    case QAbstractSocket::SocketAddressNotAvailableError:
        return Text::tr("O endereço de escuta não pertence a este computador.");
    case QAbstractSocket::SocketResourceError:
        return Text::tr("O sistema não tem recursos para mais um socket.");
    default:
        return Text::tr("O sistema não permite escutar neste endereço.");
    }
}

QString CListenSocket::listenErrorText(quint16 port)
{
    return Text::tr(
               "Erro abrindo porta %1\nTalvez outro programa ou outra instancia do Quillpost já "
               "esteja utilizando esta porta")
        .arg(port);
}

Status CListenSocket::Listen()
{
    if (!m_settings.portError.isEmpty())
        return Error{m_settings.portError};
    if (!m_settings.listenAddressError.isEmpty())
        return Error{m_settings.listenAddressError};
    const Status keys = m_crypt.GenerateKeyPair();
    if (!keys)
        return keys;
    Result<CMemoryStream> blob = m_crypt.ExportPublicKey();
    if (!blob)
        return Error{blob.error()};
    m_publicKeyBlob = blob->bytes();

    m_server->setMaxPendingConnections(m_settings.maxConnections);
    if (!m_server->listen(m_settings.listenAddress, m_settings.port)) {
        // Qt binds and listens in one call; the kinds of error tell the two steps apart.
        switch (m_server->serverError()) {
        case QAbstractSocket::AddressInUseError:
        case QAbstractSocket::SocketAccessError:
        case QAbstractSocket::SocketAddressNotAvailableError:
        case QAbstractSocket::SocketResourceError:
        case QAbstractSocket::UnsupportedSocketOperationError:
            // The reason goes on the next line: a port in use is told from a refused address.
            return Error{socketErrorText(m_settings.port) + u'\n' +
                         bindFailureReason(m_server->serverError())};
        default:
            return Error{listenErrorText(m_settings.port)};
        }
    }
    return Status::success();
}

quint16 CListenSocket::port() const
{
    return m_server->isListening() ? m_server->serverPort() : m_settings.port;
}

QHostAddress CListenSocket::address() const
{
    return m_server->isListening() ? m_server->serverAddress() : m_settings.listenAddress;
}

void CListenSocket::acceptPending()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        const Ipv4Bytes peer = ipv4FromHostAddress(socket->peerAddress());
        const int fromPeer = connectionsFrom(peer);
        // One computer never holds more than its share: a new connection from it takes the
        // place of one of its own only when that one falls behind its rate.
        bool room = true;
        if (fromPeer >= m_settings.maxConnectionsPerAddress) {
            QList<CClientSocket*> own;
            for (CClientSocket* c : std::as_const(m_connections))
                if (c->peer() == peer && !c->isStoring())
                    own.append(c);
            CClientSocket* victim = slowest(own, true);
            if (victim)
                victim->evict(
                    evictionReason(Text::tr("o computador já tem todas as suas conexões"), victim));
            room = victim != nullptr;
        } else if (m_connections.size() >= m_settings.maxConnections) {
            room = makeRoomFor(peer, fromPeer);
        }
        if (!room) {
            refuse(socket);
            continue;
        }
        auto* connection = new CClientSocket(socket, m_crypt, m_publicKeyBlob, m_hostName,
                                             m_settings, this, &m_budget, m_disk.folder(), &m_disk);
        m_connections.append(connection);
        connect(connection, &CClientSocket::noteReceived, this, &CListenSocket::connectionReceived);
        connect(connection, &CClientSocket::requestFailed, this, &CListenSocket::requestFailed);
        connect(connection, &CClientSocket::finished, this, &CListenSocket::removeConnection);
        connect(connection, &CClientSocket::identified, this, &CListenSocket::learnContact);
        connection->setRoomMaker([this](CClientSocket* asking, ResponderSession::Shared limit,
                                        qint64 bytes) { return makeRoomIn(asking, limit, bytes); });
        Q_EMIT peerConnected(socket->peerAddress());
    }
}

// A connection turned away is reset, like every refusal. Not at once: a peer that has not yet
// seen its connection made takes a reset for a failed attempt and tries again, over and over.
// Its first bytes show that it has; a short while does too.
void CListenSocket::refuse(QTcpSocket* socket)
{
    const auto reset = [socket] {
        if (socket->state() == QAbstractSocket::UnconnectedState)
            return;
        {
            DeliveryGuard guard(socket->socketDescriptor());
            socket->abort();
        }
        socket->deleteLater();
    };
    socket->setParent(this);
    // Never more waiting than there are places: past that, at once.
    if (m_refusing >= m_settings.maxConnections) {
        reset();
        return;
    }
    ++m_refusing;
    connect(socket, &QObject::destroyed, this, [this] { --m_refusing; });
    connect(socket, &QTcpSocket::readyRead, socket, reset);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kRefusalDelayMs, socket, reset);
}

qint64 CListenSocket::bufferedBytes() const
{
    qint64 held = 0;
    for (const CClientSocket* c : m_connections)
        held += c->bufferedBytes();
    return held;
}

int CListenSocket::connectionsFrom(const Ipv4Bytes& peer) const
{
    return int(std::count_if(m_connections.cbegin(), m_connections.cend(),
                             [&peer](const CClientSocket* c) { return c->peer() == peer; }));
}

// All places taken: a connection that falls behind its rate gives way to the newcomer, from
// whichever computer. When all keep up, the one that has held its place longest for the fewest
// bytes does, of a computer that holds more places than the newcomer's (the busiest when it
// holds two more or more), so that one computer cannot push the others out.
bool CListenSocket::makeRoomFor(const Ipv4Bytes& newcomer, int newcomerConnections)
{
    QList<CClientSocket*> open;
    QHash<quint32, int> counts;
    for (CClientSocket* c : std::as_const(m_connections)) {
        ++counts[ipv4ToDword(c->peer())];
        if (!c->isStoring())
            open.append(c);
    }
    const QString full = Text::tr("todas as conexões estavam ocupadas");
    if (CClientSocket* behind = slowest(open, true)) {
        behind->evict(evictionReason(full, behind));
        return true;
    }
    int most = 0;
    for (const int n : std::as_const(counts))
        most = std::max(most, n);
    // Only a computer with more places than the newcomer's gives one up; the busiest first.
    const int least = most > newcomerConnections + 1 ? most : newcomerConnections + 1;
    QList<CClientSocket*> candidates;
    for (CClientSocket* c : std::as_const(open))
        if (counts.value(ipv4ToDword(c->peer())) >= least && c->peer() != newcomer)
            candidates.append(c);
    CClientSocket* victim = slowest(candidates, false);
    if (!victim)
        return false;
    victim->evict(evictionReason(full, victim));
    return true;
}

qint64 CListenSocket::roomIn(ResponderSession::Shared limit) const
{
    if (limit == ResponderSession::Shared::Memory)
        return m_budget.limit() - m_budget.used();
    const qint64 available = m_disk.available();
    return available < 0 ? std::numeric_limits<qint64>::max() : available;
}

// A connection needs more of the memory budget or of the disk reservation than is left: those
// that hold it give way, slowest first, until it fits; none does when even all of them would
// not make room.
bool CListenSocket::makeRoomIn(CClientSocket* asking, ResponderSession::Shared limit, qint64 bytes)
{
    const auto held = [limit](const CClientSocket* c) {
        return limit == ResponderSession::Shared::Memory ? c->memoryHeld() : c->diskHeld();
    };
    QList<CClientSocket*> holders;
    qint64 total = 0;
    for (CClientSocket* c : std::as_const(m_connections)) {
        if (c != asking && !c->isStoring() && !c->isFinished() && held(c) > 0) {
            holders.append(c);
            total += held(c);
        }
    }
    if (roomIn(limit) < bytes - total)
        return false;
    while (roomIn(limit) < bytes) {
        CClientSocket* victim = slowest(holders, false);
        if (!victim)
            return false;
        holders.removeOne(victim);
        victim->evict(evictionReason(limitText(limit), victim));
    }
    return true;
}

void CListenSocket::connectionReceived(const NoteRecord& note, const Ipv4Bytes& peer,
                                       const QString& peerName, CClientSocket* connection,
                                       const std::shared_ptr<platform::PendingFile>& file)
{
    const quint64 delivery = ++m_lastDelivery;
    m_deliveries.insert(delivery, connection);
    Q_EMIT noteReceived(note, peer, peerName, delivery, file);
    if (!m_storeConfirmation)
        confirmStored(delivery, true);
}

void CListenSocket::confirmStored(quint64 delivery, bool stored)
{
    CClientSocket* connection = m_deliveries.take(delivery);
    if (connection)
        connection->confirmStored(stored);
}

void CListenSocket::learnContact(quint32 address, const QString& name)
{
    const auto last = std::find_if(m_newContacts.rbegin(), m_newContacts.rend(),
                                   [address](const auto& c) { return c.first == address; });
    if (last != m_newContacts.rend() && last->second == name)
        return; // already on its way
    // A name replaces whatever came before it; an empty one keeps the old text, so it follows
    // the last name instead. Either way an address has at most two entries.
    if (!name.isEmpty())
        m_newContacts.removeIf([address](const auto& c) { return c.first == address; });
    m_newContacts.append({address, name});
    if (m_contactTimer->isActive())
        return;
    // The first identification after a quiet while is written at once; what follows within
    // the interval waits for the next write.
    const qint64 since =
        m_lastContactWrite.isValid() ? m_lastContactWrite.elapsed() : qint64(kContactWriteDelayMs);
    if (since >= kContactWriteDelayMs)
        writeContacts();
    else
        m_contactTimer->start(int(kContactWriteDelayMs - since));
}

void CListenSocket::writeContacts()
{
    m_contactTimer->stop();
    if (m_newContacts.isEmpty())
        return;
    // One instance for the whole batch; it merges into the file when it goes, and writes
    // nothing when the file already says all of it.
    m_lastContactWrite.start();
    auto merge = [batch = std::exchange(m_newContacts, {})] {
        CListaContatos contacts;
        for (const auto& [address, name] : batch)
            contacts.AddOrUpdate(address, name);
    };
    if (m_storage)
        m_storage->run(std::move(merge));
    else
        merge();
}

void CListenSocket::removeConnection(CClientSocket* connection)
{
    m_deliveries.removeIf([connection](const auto& entry) { return entry.value() == connection; });
    if (m_connections.removeOne(connection))
        connection->deleteLater(); // it may still be on the stack of its own handler
}
