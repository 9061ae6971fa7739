#include "net/CEnviaNote.h"

#include "base/CodePage.h"
#include "contacts/CListaContatos.h"
#include "net/CCrypt.h"
#include "net/NetSettings.h"
#include "net/Recipient.h"
#include "net/SendFailure.h"
#include "notes/NoteCodec.h"
#include "platform/JoinedThread.h"
#include "platform/SocketQueue.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <optional>

#include <cstdio>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <poll.h>
#include <sys/socket.h>
#endif

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kChunk = 256 * 1024;
// How much may wait in the socket's own buffer before the sender waits for the wire.
constexpr qint64 kMaxQueued = 1024 * 1024;
constexpr qsizetype kMaxHostNameBytes = 255;
constexpr qint64 kProgressIntervalMs = 100;

// How often a wait looks at how far the bytes written have gone.
constexpr int kSliceMs = 200;

// Blocking reads and writes on the send thread. A step may wait as long as the bytes this side
// wrote keep reaching the peer, however slow the link, and gives up only after the read time-out
// without progress. Once the peer's system holds every byte of the note, its close may take up
// to the confirmation time-out: it closes only once the note is on its disk.
class Channel
{
public:
    Channel(QTcpSocket& socket, int timeoutMs, int confirmTimeoutMs)
        : m_socket(socket), m_timeoutMs(timeoutMs), m_confirmTimeoutMs(confirmTimeoutMs)
    {
    }

    Status readExactly(char* to, qsizetype n)
    {
        startStep();
        qsizetype got = 0;
        while (got < n) {
            if (m_socket.bytesAvailable() == 0) {
                if (const Status came = waitForBytes(); !came)
                    return came;
            }
            const qint64 r = m_socket.read(to + got, n - got);
            if (r < 0)
                return Error{closedText()};
            got += r;
        }
        return Status::success();
    }

    // Up to and without the 0 byte; at most max bytes are kept, the rest up to the 0 byte is
    // read and dropped. false when no 0 byte came in time.
    bool readText(QByteArray& text, qsizetype max)
    {
        startStep();
        for (;;) {
            if (m_socket.bytesAvailable() == 0 && !waitForBytes())
                return false;
            char c = 0;
            while (m_socket.getChar(&c)) {
                if (c == '\0')
                    return true;
                if (text.size() < max)
                    text.append(c);
            }
        }
    }

    Status write(const char* data, qsizetype n)
    {
        if (m_socket.write(data, n) != n)
            return Error{closedText()};
        // Keep at most a little queued, so a large note is never copied whole into the socket.
        return waitUntilQueued(kMaxQueued);
    }

    Status flush() { return waitUntilQueued(0); }

    // After the last byte: close this side and wait for the responder to close its own, which
    // it does in order only once the note is stored. A reset, a time-out or anything but that
    // orderly close means the note is not on the responder's disk. The socket layer reports a
    // reset like a close, so the last wait is done on the descriptor itself.
    Status closeAndConfirm()
    {
        if (const Status flushed = flush(); !flushed)
            return flushed;
        const qintptr fd = m_socket.socketDescriptor();
        const bool wasOpen = m_socket.state() == QAbstractSocket::ConnectedState;
        m_socket.readAll(); // nothing answers the payload; a stray byte is not a refusal
        const WaitEnd end = wasOpen ? waitForOrderlyClose(fd) : WaitEnd::Reset;
        m_socket.abort();
        switch (end) {
        case WaitEnd::Closed:
            break;
        case WaitEnd::Reset:
            return Error{SendFailure::text(SendFailure::Kind::NotStored)};
        case WaitEnd::TimedOut:
            return Error{SendFailure::text(SendFailure::Kind::NotConfirmed)};
        }
        return Status::success();
    }

private:
    enum class WaitEnd
    {
        Closed,
        Reset,
        TimedOut
    };

    // The bytes written that have not reached the peer's system: those still in the socket
    // object and those in the system's send queue. Without an event loop nothing else writes,
    // so the count only falls as the peer acknowledges bytes (where the system does not tell
    // its queue, as bytes leave the socket object).
    qint64 pending() const
    {
        return m_socket.bytesToWrite() +
               platform::unacknowledgedBytes(m_socket.socketDescriptor()).value_or(0);
    }

    void startStep()
    {
        m_quiet.start();
        m_lastPending = pending();
    }

    // False once the bytes written have stood still for the read time-out.
    bool progressing()
    {
        const qint64 now = pending();
        if (now < m_lastPending)
            m_quiet.start();
        m_lastPending = now;
        return m_quiet.elapsed() < m_timeoutMs;
    }

    int sliceMs() const
    {
        return int(std::clamp<qint64>(m_timeoutMs - m_quiet.elapsed(), 1, kSliceMs));
    }

    Status waitUntilQueued(qint64 most)
    {
        startStep();
        while (m_socket.bytesToWrite() > most) {
            if (!progressing())
                return Error{timeoutText()};
            if (!m_socket.waitForBytesWritten(sliceMs()) &&
                m_socket.state() != QAbstractSocket::ConnectedState)
                return Error{closedText()};
        }
        return Status::success();
    }

    Status waitForBytes()
    {
        // Bytes that trickle in do not count as progress: the step still ends in time.
        for (;;) {
            if (!progressing())
                return Error{timeoutText()};
            if (m_socket.waitForReadyRead(sliceMs()))
                return Status::success();
            if (m_socket.state() != QAbstractSocket::ConnectedState)
                return Error{closedText()};
        }
    }

    WaitEnd waitForOrderlyClose(qintptr fd)
    {
#ifdef Q_OS_WIN
        const SOCKET s = SOCKET(fd);
        ::shutdown(s, SD_SEND);
#else
        const int s = int(fd);
        ::shutdown(s, SHUT_WR);
#endif
        startStep();
        // Where the system does not tell its send queue, the longer of both waits is all there is.
        const bool queueKnown = platform::unacknowledgedBytes(fd).has_value();
        const int untold = std::max(m_timeoutMs, m_confirmTimeoutMs);
        QElapsedTimer sinceEmpty; // the peer's system holds every byte
        qint64 extra = 0;
        char buffer[512];
        for (;;) {
#ifdef Q_OS_WIN
            WSAPOLLFD p{s, POLLRDNORM, 0};
            const int ready = ::WSAPoll(&p, 1, kSliceMs);
#else
            pollfd p{s, POLLIN, 0};
            const int ready = ::poll(&p, 1, kSliceMs);
#endif
            if (ready < 0 && !interrupted())
                return WaitEnd::Reset;
            if (ready <= 0) {
                if (!queueKnown) {
                    if (m_quiet.elapsed() >= untold)
                        return WaitEnd::TimedOut;
                } else if (platform::unacknowledgedBytes(fd).value_or(1) == 0) {
                    if (!sinceEmpty.isValid())
                        sinceEmpty.start();
                    if (sinceEmpty.elapsed() >= m_confirmTimeoutMs)
                        return WaitEnd::TimedOut;
                } else if (!progressing()) {
                    return WaitEnd::TimedOut;
                }
                continue;
            }
            const auto n = ::recv(s, buffer, sizeof buffer, 0);
            if (n == 0)
                return WaitEnd::Closed;
            if (n < 0) {
                if (interrupted())
                    continue;
                return WaitEnd::Reset;
            }
            extra += n;
            if (extra > 4096)
                return WaitEnd::Reset; // not a responder of this protocol
        }
    }

    // Whether the socket call that just failed is to be tried again. Winsock tells its errors
    // through WSAGetLastError(), not errno.
    static bool interrupted()
    {
#ifdef Q_OS_WIN
        const int error = ::WSAGetLastError();
        return error == WSAEINTR || error == WSAEWOULDBLOCK || error == WSAEINPROGRESS;
#else
        return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
#endif
    }

    static QString closedText()
    {
        return SendFailure::text(SendFailure::Kind::Closed);
    }
    static QString timeoutText()
    {
        return SendFailure::text(SendFailure::Kind::NoAnswer);
    }

    QTcpSocket& m_socket;
    int m_timeoutMs;
    int m_confirmTimeoutMs;
    QElapsedTimer m_quiet; // since the bytes written last moved on, within the current step
    qint64 m_lastPending = 0;
};

QString connectFailureText(const QTcpSocket& socket)
{
    using SendFailure::Kind;
    switch (socket.error()) {
    case QAbstractSocket::SocketTimeoutError:
        return SendFailure::text(Kind::NotAnswered);
    case QAbstractSocket::ConnectionRefusedError:
        return SendFailure::text(Kind::Refused);
    case QAbstractSocket::HostNotFoundError:
        return SendFailure::text(Kind::HostNotFound);
    default:
        if (socket.state() != QAbstractSocket::UnconnectedState)
            return SendFailure::text(Kind::NotAnswered);
        return SendFailure::text(Kind::ConnectFailed, socket.errorString());
    }
}

} // namespace

QString GetLocalHostName()
{
    return QHostInfo::localHostName();
}

CEnviaNote::CEnviaNote(QObject* parent) : QObject(parent) {}

CEnviaNote::~CEnviaNote()
{
    WaitForSend();
}

void CEnviaNote::setTimeouts(int connectMs, int readMs, int confirmMs)
{
    m_connectTimeoutMs = connectMs;
    m_readTimeoutMs = readMs;
    m_confirmTimeoutMs = confirmMs;
}

bool CEnviaNote::isSending() const
{
    return m_thread && m_thread->isRunning();
}

void CEnviaNote::deleteWhenIdle()
{
    m_deleteWhenIdle = true;
    if (m_threadEnded)
        deleteLater();
}

void CEnviaNote::threadEnded()
{
    m_threadEnded = true;
    if (m_deleteWhenIdle)
        deleteLater();
}

void CEnviaNote::WaitForSend()
{
    if (m_thread) {
        m_thread->join();
        m_thread.reset();
        m_threadEnded = true;
    }
}

void CEnviaNote::SendNote(const NoteRecord& snapshot, const QStringList& recipients,
                          bool closeAtSend)
{
    WaitForSend();
    const NetSettings settings = NetSettings::load();
    Options options;
    options.port = m_port ? m_port : settings.port;
    if (!m_port)
        options.error = settings.portError; // not the default port in its place
    options.localAddress = m_localAddress.isNull() ? settings.sendAddress : m_localAddress;
    options.hostName =
        CodePage::fromUnicode(m_localHostName.value_or(GetLocalHostName())).left(kMaxHostNameBytes);
    options.connectTimeoutMs = m_connectTimeoutMs ? m_connectTimeoutMs : settings.connectTimeoutMs;
    options.readTimeoutMs = m_readTimeoutMs ? m_readTimeoutMs : settings.readTimeoutMs;
    options.confirmTimeoutMs = m_confirmTimeoutMs ? m_confirmTimeoutMs : settings.confirmTimeoutMs;
    // The record shares its buffers with the caller's copy; nothing writes to them.
    m_thread = std::make_unique<platform::JoinedThread>(
        [this, snapshot, recipients, closeAtSend, options] {
            SendThread(snapshot, recipients, closeAtSend, options);
        });
    // Connected before the start, so the end is never missed; it arrives queued, on this
    // object's thread, where m_threadEnded is read. The end of an earlier send, still queued,
    // does not count for this one.
    m_threadEnded = false;
    const quint64 send = ++m_sendCount;
    connect(m_thread.get(), &QThread::finished, this, [this, send] {
        if (send == m_sendCount)
            threadEnded();
    });
    m_thread->start();
}

void CEnviaNote::SendThread(const NoteRecord& note, const QStringList& chosen, bool closeAtSend,
                            const Options& options)
{
    QStringList recipients;
    for (const QString& r : chosen) {
        if (!r.trimmed().isEmpty())
            recipients.append(r.trimmed());
    }

    CListaContatos contacts;
    std::vector<tagThreadParam> params;
    params.reserve(size_t(recipients.size()));
    for (const QString& recipient : recipients) {
        tagThreadParam& param = params.emplace_back();
        // A computer found on the network may listen on a port of its own.
        const Recipient where = Recipient::parse(recipient);
        param.szAddress = where.host;
        param.port = where.port.value_or(0);
        Options recipientOptions = options;
        if (where.port)
            recipientOptions.port = *where.port;
        const QString name = IsDottedAddress(where.host)
                                 ? contacts.GetName(ipv4ToDword(ParseDottedAddress(where.host)))
                                 : QString();
        Q_EMIT progress(name, recipient);
        const Status sent = options.error.isEmpty() ? SendToRecipient(param, note, recipientOptions)
                                                    : Status(Error{options.error});
        if (sent)
            Q_EMIT recipientServed(recipient, param.szAddress, param.szHostName);
        else
            Q_EMIT recipientFailed(recipient, sent.error());
    }

    bool all = true;
    for (const tagThreadParam& param : params) {
        contacts.AddOrUpdate(ipv4ToDword(ParseDottedAddress(param.szAddress)), param.szHostName);
        if (param.bSent)
            Q_EMIT result(param.shownAddress());
        else
            all = false;
    }
    // The contact file is merged and written now, before anyone hears that the send is over.
    if (contacts.IsModified()) {
        const Status saved = contacts.Save();
        if (!saved)
            CListaContatos::reportSaveFailure(saved.error());
    }
    Q_EMIT finished(all ? 0 : 2);
    if (all && closeAtSend)
        Q_EMIT closeRequested();
}

namespace {

Status connectToRecipient(QTcpSocket& socket, const QString& address, quint16 port,
                          const QHostAddress& localAddress, int timeoutMs)
{
    // Peers are on the LAN: a proxy from the environment would only be in the way.
    socket.setProxy(QNetworkProxy::NoProxy);
    if (!localAddress.isNull() && !socket.bind(localAddress, 0)) {
        return Error{SendFailure::text(SendFailure::Kind::LocalAddress, localAddress.toString(),
                                       socket.errorString())};
    }
    socket.connectToHost(address, port, QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
    if (!socket.waitForConnected(timeoutMs)) {
        Error failed{connectFailureText(socket)};
        socket.abort();
        return failed;
    }
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return Status::success();
}

// The request and our name go out together; the answer ends with a 0 byte. A name that cannot
// be read is no reason to stop: the note goes on under an empty name.
Result<QByteArray> identify(Channel& channel, const QByteArray& ourName)
{
    const QByteArray id = QByteArrayLiteral("id  ") + ourName;
    if (const Status written = channel.write(id.constData(), id.size()); !written)
        return Error{written.error()};
    QByteArray theirName;
    if (!channel.readText(theirName, kMaxHostNameBytes))
        theirName.clear();
    return theirName;
}

// Asks for the responder's public key (its blob's own header says how long it is), sends it a
// session key wrapped in it and waits for the acceptance.
Result<Rc4Cipher> exchangeKeys(Channel& channel)
{
    QByteArray publicKey(CCrypt::kPublicKeyBlobHeaderSize, Qt::Uninitialized);
    if (const Status asked = channel.write("puk", 3); !asked)
        return Error{asked.error()};
    if (const Status read = channel.readExactly(publicKey.data(), publicKey.size()); !read)
        return Error{read.error()};
    const quint32 bits =
        qFromLittleEndian<quint32>(publicKey.constData() + CCrypt::kPublicKeyBitLengthAt);
    const qsizetype modulusBytes = qsizetype(bits / 8);
    if (bits % 8 == 0 && modulusBytes > 0 &&
        CCrypt::kPublicKeyBlobHeaderSize + modulusBytes <= CCrypt::kBlobBufferSize) {
        publicKey.resize(CCrypt::kPublicKeyBlobHeaderSize + modulusBytes);
        if (const Status read = channel.readExactly(
                publicKey.data() + CCrypt::kPublicKeyBlobHeaderSize, modulusBytes);
            !read)
            return Error{read.error()};
    }
    CCrypt crypt;
    Result<CMemoryStream> sessionBlob = crypt.ExportSessionKey(publicKey);
    if (!sessionBlob)
        return Error{sessionBlob.error()};
    char answer = 0;
    if (const Status sent = channel.write(sessionBlob->GetData(), sessionBlob->GetLength()); !sent)
        return Error{sent.error()};
    if (const Status read = channel.readExactly(&answer, 1); !read)
        return Error{read.error()};
    if (answer == 0)
        return Error{SendFailure::text(SendFailure::Kind::KeyRefused)};
    return crypt.SessionCipher();
}

// The length goes first; then the record, produced a piece at a time from wherever its parts lie
// (an attachment is read from its file as it goes) and encrypted on its way out.
Status sendPayload(Channel& channel, Rc4Cipher& rc4, const NoteRecord& note,
                   const Ipv4Bytes& sender, const std::function<void(qint64, qint64)>& onProgress)
{
    NoteCodec::EncodedNote encoded(note, sender);
    const qint64 total = encoded.size();
    if (total > qint64(0xFFFFFFFFu))
        return Error{SendFailure::text(SendFailure::Kind::TooLarge)};
    char length[4];
    qToLittleEndian<quint32>(quint32(total), length);
    if (const Status written = channel.write(length, 4); !written)
        return written;
    QByteArray chunk(qsizetype(std::min<qint64>(kChunk, std::max<qint64>(total, 1))),
                     Qt::Uninitialized);
    QElapsedTimer sinceReport;
    sinceReport.start();
    qint64 sent = 0;
    onProgress(0, total);
    for (;;) {
        const Result<qint64> n = encoded.read(chunk.data(), chunk.size());
        if (!n)
            return Error{n.error()};
        if (n.value() == 0)
            break;
        rc4.apply(chunk.data(), qsizetype(n.value()));
        if (const Status written = channel.write(chunk.constData(), qsizetype(n.value())); !written)
            return written;
        sent += n.value();
        if (sinceReport.elapsed() >= kProgressIntervalMs) {
            onProgress(sent, total);
            sinceReport.restart();
        }
    }
    onProgress(sent, total);
    return Status::success();
}

} // namespace

Status CEnviaNote::SendToRecipient(tagThreadParam& param, const NoteRecord& note,
                                   const Options& options)
{
    QTcpSocket socket;
    if (const Status connected = connectToRecipient(socket, param.szAddress, options.port,
                                                    options.localAddress, options.connectTimeoutMs);
        !connected)
        return connected;
    param.szAddress = ipv4ToString(ipv4FromHostAddress(socket.peerAddress()));
    Channel channel(socket, options.readTimeoutMs, options.confirmTimeoutMs);

    const Result<QByteArray> hostName = identify(channel, options.hostName);
    if (!hostName)
        return Error{hostName.error()};
    param.szHostName = CodePage::toUnicode(hostName.value());
    Q_EMIT progress(param.szHostName, param.shownAddress());

    Result<Rc4Cipher> cipher = exchangeKeys(channel);
    if (!cipher)
        return Error{cipher.error()};
    // Serialized with this connection's own local address as the sender.
    const Ipv4Bytes local = ipv4FromHostAddress(socket.localAddress());
    const auto onProgress = [this](qint64 sent, qint64 total) {
        Q_EMIT payloadProgress(sent, total);
    };
    if (const Status sent = sendPayload(channel, cipher.value(), note, local, onProgress); !sent)
        return sent;
    if (const Status confirmed = channel.closeAndConfirm(); !confirmed)
        return confirmed;
    param.bSent = true;
    return Status::success();
}
