#include "net/CListenSocket.h"

#include "contacts/CListaContatos.h"
#include "net/CClientSocket.h"
#include "net/CEnviaNote.h"
#include "notes/CodePage.h"
#include "notes/StorageWorker.h"

#include "notes/Ipv4.h"

#include <QDir>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// How long identifications gather before they are written to the contact file.
constexpr int kContactWriteDelayMs = 1000;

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
    return u"Erro criando socket para a porta %1"_s.arg(port);
}

QString CListenSocket::bindFailureReason(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::AddressInUseError:
        return u"A porta já está em uso por outro programa."_s;
    case QAbstractSocket::SocketAccessError:
        return u"Sem permissão para usar esta porta."_s;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return u"O endereço de escuta não pertence a este computador."_s;
    case QAbstractSocket::SocketResourceError:
        return u"O sistema não tem recursos para mais um socket."_s;
    default:
        return u"O sistema não permite escutar neste endereço."_s;
    }
}

QString CListenSocket::listenErrorText(quint16 port)
{
    return u"Erro abrindo porta %1\nTalvez outro programa ou outra instancia do Quillpost já "
           u"esteja utilizando esta porta"_s.arg(port);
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
        // One computer never holds more than its share; when all are taken, a peer with fewer
        // connections than the busiest one takes one of that one's.
        if (fromPeer >= m_settings.maxConnectionsPerAddress ||
            (m_connections.size() >= m_settings.maxConnections && !makeRoomFor(fromPeer))) {
            // Turned away at once rather than left waiting.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* connection = new CClientSocket(socket, m_crypt, m_publicKeyBlob, m_hostName,
                                             m_settings, this, &m_budget, m_disk.folder(), &m_disk);
        m_connections.append(connection);
        connect(connection, &CClientSocket::noteReceived, this, &CListenSocket::connectionReceived);
        connect(connection, &CClientSocket::requestFailed, this, &CListenSocket::requestFailed);
        connect(connection, &CClientSocket::finished, this, &CListenSocket::removeConnection);
        connect(connection, &CClientSocket::identified, this, &CListenSocket::learnContact);
    }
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

bool CListenSocket::makeRoomFor(int newcomerConnections)
{
    QHash<quint32, int> counts;
    for (const CClientSocket* c : std::as_const(m_connections))
        ++counts[ipv4ToDword(c->peer())];
    quint32 busiest = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            busiest = it.key();
        }
    }
    if (most <= newcomerConnections + 1)
        return false; // as fair as it gets: the newcomer waits for a free place
    // The oldest of the busiest peer's connections goes, unless its note is being stored.
    for (CClientSocket* c : std::as_const(m_connections)) {
        if (ipv4ToDword(c->peer()) == busiest && !c->isStoring()) {
            c->evict(); // removes itself from m_connections
            return true;
        }
    }
    return false;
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
