#include "net/CClientSocket.h"

#include "base/Ipv4.h"

#include "base/CodePage.h"
#include "net/DeliveryGuard.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(CClientSocket)
};

} // namespace

namespace {

constexpr qsizetype kChunk = 256 * 1024;
// Bounds what the socket holds unread, so a fast sender meets TCP flow control instead of
// filling memory while a note is being stored.
constexpr qint64 kSocketReadBuffer = 1024 * 1024;

} // namespace

CClientSocket::CClientSocket(QTcpSocket* socket, const CCrypt& crypt,
                             const QByteArray& publicKeyBlob, const QByteArray& hostName,
                             const NetSettings& settings, QObject* parent, ReceiveBudget* budget,
                             const QString& folder, DiskReservation* disk)
    : QObject(parent), m_socket(socket), m_idle(new QTimer(this)), m_nameWait(new QTimer(this)),
      m_deadline(new QTimer(this)), m_rateCheck(new QTimer(this)),
      m_readTimeoutMs(settings.readTimeoutMs), m_lengthWaitMs(settings.lengthWaitMs),
      m_rate(settings.readTimeoutMs, settings.minPayloadRate),
      m_minPayloadRate(settings.minPayloadRate), m_peer(ipv4FromHostAddress(socket->peerAddress()))
{
    m_clock.start();
    m_guard = std::make_unique<DeliveryGuard>(socket->socketDescriptor());
    m_socket->setParent(this);
    m_socket->setReadBufferSize(kSocketReadBuffer);
    ResponderSession::Limits limits;
    limits.maxPayloadBytes = settings.maxPayloadBytes;
    limits.budget = budget;
    limits.folder = folder;
    limits.disk = disk;
    limits.makeRoom = [this](ResponderSession::Shared limit, qint64 bytes) {
        return m_roomMaker && m_roomMaker(this, limit, bytes);
    };
    m_session = std::make_unique<ResponderSession>(crypt, publicKeyBlob, hostName,
                                                   ipv4ToString(m_peer), limits);

    m_idle->setSingleShot(true);
    m_idle->setInterval(settings.readTimeoutMs);
    m_nameWait->setSingleShot(true);
    m_nameWait->setInterval(settings.nameWaitMs);
    connect(m_idle, &QTimer::timeout, this, &CClientSocket::idleTimeout);
    connect(m_nameWait, &QTimer::timeout, this, &CClientSocket::nameWaitTimeout);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, &CClientSocket::deadlineTimeout);
    // The rate is judged a few times a window, so a peer that falls behind goes soon after.
    m_rateCheck->setInterval(std::max(10, m_readTimeoutMs / 10));
    connect(m_rateCheck, &QTimer::timeout, this, &CClientSocket::checkRate);
    // Identification and key exchange: a few hundred bytes, however they are split.
    m_deadline->start(m_readTimeoutMs);
    connect(m_socket, &QTcpSocket::readyRead, this, &CClientSocket::readAvailable);
    connect(m_socket, &QTcpSocket::readChannelFinished, this, &CClientSocket::peerClosed);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (m_finished || m_storing)
            return;
        // A request that cannot be read (a reset, a broken connection) is reported and the
        // connection closed; within a payload, what arrived is all there will be.
        if (error != QAbstractSocket::RemoteHostClosedError &&
            m_session->state() != ResponderSession::State::Payload &&
            m_session->state() != ResponderSession::State::Closed) {
            Q_EMIT requestFailed(QCoreApplication::applicationName(), readFailedText());
            finish(false);
            return;
        }
        peerClosed();
    });
    m_idle->start();
    // Bytes may have come with the connection already.
    QTimer::singleShot(0, this, &CClientSocket::readAvailable);
}

CClientSocket::~CClientSocket() = default;

QString CClientSocket::readFailedText()
{
    return Text::tr("Ocorreu um erro");
}

void CClientSocket::readAvailable()
{
    if (m_finished || m_storing)
        return;
    m_chunk.resize(kChunk);
    bool any = false;
    for (;;) {
        const qint64 n = m_socket->read(m_chunk.data(), kChunk);
        if (n <= 0)
            break;
        any = true;
        m_bytesArrived += n;
        m_rate.add(m_clock.elapsed(), n);
        m_session->receive(QByteArrayView(m_chunk.constData(), n));
        afterSession();
        if (m_finished || m_storing)
            return;
    }
    if (any)
        m_idle->start();
}

void CClientSocket::peerClosed()
{
    // While the note is being stored the sender's end of stream is expected; the guard keeps
    // the connection open for the answer.
    if (m_finished || m_storing)
        return;
    readAvailable();
    if (m_finished)
        return;
    m_session->endOfStream();
    afterSession();
}

void CClientSocket::idleTimeout()
{
    if (m_finished)
        return;
    m_session->timedOut();
    afterSession();
}

void CClientSocket::nameWaitTimeout()
{
    if (m_finished)
        return;
    m_session->nameWaitExpired();
    afterSession();
}

void CClientSocket::deadlineTimeout()
{
    if (m_finished || m_storing)
        return;
    m_session->deadlinePassed();
    afterSession();
}

void CClientSocket::checkRate()
{
    if (m_finished || m_storing)
        return;
    readAvailable(); // what already came counts
    if (m_finished || m_storing || m_rate.keepsUp(m_clock.elapsed()))
        return;
    const qint64 window = m_rate.windowMs();
    m_session->tooSlow(m_rate.arrivedSince(m_clock.elapsed() - window), window,
                       m_rate.bytesPerSecond());
    afterSession();
}

double CClientSocket::pace() const
{
    return m_rate.pace(m_clock.elapsed());
}

void CClientSocket::evict(const QString& why)
{
    if (m_finished)
        return;
    m_session->evict(why);
    afterSession(); // reports a note it loses, and ends the connection
    finish(false);
}

void CClientSocket::afterSession()
{
    const QByteArray out = m_session->takeOutput();
    if (!out.isEmpty())
        m_socket->write(out);

    for (ResponderSession::Event& e : m_session->takeEvents()) {
        switch (e.kind) {
        case ResponderSession::Event::Identified:
            m_peerName = CodePage::toUnicode(e.name);
            Q_EMIT identified(ipv4ToDword(m_peer), m_peerName);
            break;
        case ResponderSession::Event::NoteReceived:
            m_storing = true;
            m_rate.stop();
            m_rateCheck->stop();
            m_idle->stop();
            m_nameWait->stop();
            m_deadline->stop();
            Q_EMIT noteReceived(e.note, m_peer, m_peerName, this, e.file);
            return; // the rest waits for confirmStored
        case ResponderSession::Event::Failed:
            Q_EMIT requestFailed(e.caption, e.message);
            break;
        }
    }

    if (!m_inLength && m_session->state() == ResponderSession::State::Length) {
        // A sender may prepare the whole note before it sends its length: this step has a
        // wait of its own, counted from the key acknowledgement.
        m_inLength = true;
        m_idle->setInterval(m_lengthWaitMs);
        m_idle->start();
        m_deadline->start(m_lengthWaitMs);
    }
    if (!m_inPayload && m_session->state() == ResponderSession::State::Payload) {
        // From here on the rate is measured as the bytes arrive; the payload also has a
        // deadline: the read time-out plus its length at the minimum rate.
        m_inPayload = true;
        m_idle->setInterval(m_readTimeoutMs);
        m_idle->start();
        m_rate.start(m_clock.elapsed(), m_session->payloadLength());
        m_rate.add(m_clock.elapsed(), m_session->payloadReceived());
        m_rateCheck->start();
        const qint64 ms =
            m_readTimeoutMs + qint64(m_session->payloadLength()) * 1000 / m_minPayloadRate;
        m_deadline->start(int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
    }
    if (m_session->state() == ResponderSession::State::Name) {
        if (!m_nameWait->isActive())
            m_nameWait->start();
    } else {
        m_nameWait->stop();
    }
    if (m_session->isClosed())
        finish(m_session->endedBySender());
}

void CClientSocket::confirmStored(bool stored)
{
    if (!m_storing || m_finished)
        return;
    m_storing = false;
    finish(stored);
}

void CClientSocket::finish(bool orderly)
{
    if (m_finished)
        return;
    m_finished = true;
    m_rateCheck->stop();
    m_idle->stop();
    m_nameWait->stop();
    m_deadline->stop();
    if (orderly) {
        m_guard->closeInOrder();
        m_socket->disconnectFromHost();
    } else {
        m_socket->abort();
        m_guard->reset();
    }
    Q_EMIT finished(this);
}
