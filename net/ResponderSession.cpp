#include "net/ResponderSession.h"

#include "net/DiskReservation.h"
#include "notes/NoteStore.h"
#include "platform/AtomicFile.h"
#include "platform/ReadOnlyFile.h"

#include <QCoreApplication>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kMaxNameBytes = 16384; // what one read of the name could return

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(ResponderSession)
};

QString errorCaption()
{
    return Text::tr("Erro");
}

QString cryptoCaption()
{
    return Text::tr("Erro de criptografia");
}

} // namespace

ResponderSession::ResponderSession(const CCrypt& crypt, QByteArray publicKeyBlob,
                                   QByteArray hostName, const QString& peerLabel, Limits limits)
    : m_crypt(crypt), m_publicKeyBlob(std::move(publicKeyBlob)), m_hostName(std::move(hostName)),
      m_peer(peerLabel), m_limits(std::move(limits))
{
}

ResponderSession::~ResponderSession()
{
    if (m_limits.budget)
        m_limits.budget->give(m_charged);
    if (m_limits.disk)
        m_limits.disk->release(m_reserved);
}

qsizetype ResponderSession::bufferedBytes() const
{
    return m_pending.capacity() + m_plain.capacity() +
           (m_decoder ? qsizetype(m_decoder->heldBytes()) : 0);
}

void ResponderSession::releaseBudget()
{
    if (m_limits.budget)
        m_limits.budget->give(std::exchange(m_charged, 0));
    if (m_limits.disk)
        m_limits.disk->release(std::exchange(m_reserved, 0));
    m_written = 0; // the file goes with the session
}

qsizetype ResponderSession::sessionBlobSize(qsizetype publicKeyBlobSize)
{
    return CCrypt::simpleBlobSize(publicKeyBlobSize);
}

void ResponderSession::receive(QByteArrayView bytes)
{
    if (m_state == State::Closed || bytes.isEmpty())
        return;
    if (m_state == State::Payload && m_pending.isEmpty()) {
        acceptPayloadBytes(bytes); // the bulk of a note goes straight through
        return;
    }
    m_pending.append(bytes);
    process();
}

void ResponderSession::process()
{
    for (;;) {
        switch (m_state) {
        case State::Request:
            if (!processRequest())
                return;
            break;
        case State::Name: {
            if (m_pending.isEmpty())
                return;
            const qsizetype n = std::min(m_pending.size(), kMaxNameBytes);
            const QByteArray name = m_pending.left(n);
            m_pending.remove(0, n);
            identify(name);
            break;
        }
        case State::SessionKey: {
            const qsizetype need = sessionBlobSize(m_publicKeyBlob.size());
            if (m_pending.size() < need)
                return;
            const QByteArray blob = m_pending.left(need);
            m_pending.remove(0, need);
            Result<Rc4Cipher> cipher = m_crypt.ImportSessionKey(blob);
            if (!cipher) {
                // Refused now rather than after the whole payload: the sender then learns that
                // the note was not delivered.
                fail(cryptoCaption(), cipher.error());
                return;
            }
            m_cipher.emplace(std::move(cipher).value());
            m_output.append('1');
            m_state = State::Length;
            break;
        }
        case State::Length: {
            if (m_pending.size() < 4)
                return;
            m_payloadLength = qFromLittleEndian<quint32>(m_pending.constData());
            m_pending.remove(0, 4);
            if (m_payloadLength > m_limits.maxPayloadBytes) {
                fail(
                    errorCaption(),
                    Text::tr(
                        "Nota de %1 recusada: o tamanho anunciado (%2 bytes) passa do limite de %3 "
                        "bytes")
                        .arg(m_peer)
                        .arg(m_payloadLength)
                        .arg(m_limits.maxPayloadBytes));
                return;
            }
            beginPayload();
            break;
        }
        case State::Payload: {
            if (m_pending.isEmpty())
                return;
            const QByteArray rest = std::exchange(m_pending, QByteArray());
            acceptPayloadBytes(rest);
            return;
        }
        case State::Closed:
            m_pending.clear();
            return;
        }
    }
}

bool ResponderSession::processRequest()
{
    if (m_pending.isEmpty())
        return false;
    const auto startsWith = [this](QByteArrayView prefix) {
        const qsizetype n = std::min(prefix.size(), m_pending.size());
        return QByteArrayView(m_pending).first(n) == prefix.first(n);
    };
    const bool maybeId = startsWith("id");
    const bool maybeKey = startsWith("puk");
    if (maybeId || maybeKey) {
        const qsizetype requestSize = maybeId ? 4 : 3;
        if (m_pending.size() < requestSize)
            return false; // the rest of the request is on its way
        if (++m_requests > m_limits.maxRequests) {
            close();
            return false;
        }
        m_pending.remove(0, requestSize);
        m_nameMayFollow = false;
        if (maybeId) {
            m_state = State::Name;
        } else {
            m_output.append(m_publicKeyBlob);
            m_state = State::SessionKey;
        }
        return true;
    }
    if (m_nameMayFollow) {
        takeLateName();
        return true;
    }
    // Anything else is a payload, and no session key came before it: it could never be
    // decrypted, so it is refused before a byte of it is read.
    Result<Rc4Cipher> none = m_crypt.ImportSessionKey(QByteArrayView());
    fail(cryptoCaption(),
         none ? CCrypt::errorText(CCrypt::msgDecrypt(), CCrypt::NTE_BAD_KEY) : none.error());
    return false;
}

void ResponderSession::identify(QByteArrayView name)
{
    const qsizetype nul = name.indexOf('\0');
    Event e{Event::Identified, (nul >= 0 ? name.first(nul) : name).toByteArray(), {}, {}, {}, {}};
    m_events.push_back(std::move(e));
    m_output.append(m_hostName);
    m_output.append('\0');
    m_state = State::Request;
}

// The name of an identification that came after its wait: what arrives before the next request.
// Its sender asks for the key only once it has the answer, so a request can follow the name in
// the same read only at its end.
void ResponderSession::takeLateName()
{
    qsizetype n = m_pending.size();
    if (m_pending.endsWith("puk") && n > 3)
        n -= 3;
    if (m_lateName.size() + n > kMaxNameBytes) {
        m_nameMayFollow = false;
        processRequest(); // taken for what it is, a payload without a key
        return;
    }
    m_lateName.append(m_pending.first(n));
    m_pending.remove(0, n);
    const qsizetype nul = m_lateName.indexOf('\0');
    Event e{Event::Identified, nul >= 0 ? m_lateName.first(nul) : m_lateName, {}, {}, {}, {}};
    m_events.push_back(std::move(e));
}

void ResponderSession::nameWaitExpired()
{
    if (m_state == State::Name && m_pending.isEmpty()) {
        identify(QByteArrayView());
        m_nameMayFollow = true;
        process();
    }
}

// The note is refused before a byte of it is written when the disk has no room for what it
// announces, and written as it arrives to a file of its own in the notes folder.
void ResponderSession::beginPayload()
{
    m_state = State::Payload;
    if (m_limits.disk) {
        if (!m_limits.disk->reserve(m_payloadLength) &&
            !(m_limits.makeRoom && m_limits.makeRoom(Shared::Disk, m_payloadLength) &&
              m_limits.disk->reserve(m_payloadLength))) {
            fail(errorCaption(),
                 Text::tr(
                     "Nota de %1 recusada: o tamanho anunciado (%2 bytes) passa do espaço livre no "
                     "disco das notas")
                     .arg(m_peer)
                     .arg(m_payloadLength));
            return;
        }
        m_reserved = m_payloadLength;
    }
    m_decoder.emplace(m_payloadLength);
    if (m_decoder->hasFailed()) {
        refuse(m_decoder->error());
        return;
    }
    Result<std::unique_ptr<platform::PendingFile>> file =
        platform::PendingFile::create(m_limits.folder);
    if (!file) {
        fail(errorCaption(),
             Text::tr("Nota de %1 recusada: não foi possível gravar na pasta %2: %3")
                 .arg(m_peer, m_limits.folder, file.error()));
        return;
    }
    m_file = std::move(file).value();
}

void ResponderSession::acceptPayloadBytes(QByteArrayView bytes)
{
    // Bytes past the announced length are not part of the note; they are not kept.
    const qsizetype n =
        qsizetype(std::min(qint64(m_payloadLength) - m_payloadReceived, qint64(bytes.size())));
    if (n <= 0)
        return;
    m_payloadReceived += n;
    if (m_decoder->isDone()) {
        // Bytes after the record are ignored, as in a note file; the key stream need not go on.
        if (m_payloadReceived == qint64(m_payloadLength))
            finishPayload();
        return;
    }
    m_plain.resize(n);
    m_cipher->apply(bytes.data(), m_plain.data(), n);
    const qsizetype taken = m_decoder->feed(m_plain);
    if (m_decoder->hasFailed()) {
        refuse(m_decoder->error());
        return;
    }
    if (!chargeKeptBytes())
        return;
    if (const Status appended = m_file->append(QByteArrayView(m_plain).first(taken)); !appended) {
        fail(errorCaption(), Text::tr("Nota de %1 descartada: não foi possível gravar: %2")
                                 .arg(m_peer, appended.error()));
        return;
    }
    // What is written shows in the disk's own free space; only the rest stays reserved.
    if (m_limits.disk) {
        const qint64 written = std::min<qint64>(taken, m_reserved);
        m_limits.disk->release(written);
        m_reserved -= written;
    }
    m_written += taken;
    if (m_payloadReceived == qint64(m_payloadLength))
        finishPayload();
}

// The title and body are kept in memory; every byte of them that arrived counts against what
// all connections may hold together. When it is full, the connections that hold it and move
// slowest give way; a connection that would pass it all the same is refused rather than let
// memory run out.
bool ResponderSession::chargeKeptBytes()
{
    const qint64 held = m_decoder->keptBytes();
    if (!m_limits.budget || held <= m_charged)
        return true;
    const qint64 more = held - m_charged;
    if (!m_limits.budget->take(more) &&
        !(m_limits.makeRoom && m_limits.makeRoom(Shared::Memory, more) &&
          m_limits.budget->take(more))) {
        fail(errorCaption(),
             Text::tr("Nota de %1 recusada: as notas em recepção já ocupam o limite de %2 bytes de "
                      "memória")
                 .arg(m_peer)
                 .arg(m_limits.budget->limit()));
        return false;
    }
    m_charged = held;
    return true;
}

void ResponderSession::refuse(const QString& why)
{
    fail(errorCaption(), Text::tr("Nota de %1 descartada: %2").arg(m_peer, why));
}

void ResponderSession::finishPayload()
{
    if (!m_decoder->isDone()) {
        refuse(Text::tr("nota incompleta: o registro passa do tamanho anunciado (%1 bytes)")
                   .arg(m_payloadLength));
        return;
    }
    NoteRecord record = m_decoder->record();
    if (!m_decoder->attachments().isEmpty()) {
        // The attachments are read back from the note's file: the small ones into memory, the
        // large ones stay there as ranges of the file, which keeps its bytes once named.
        const Status flushed = m_file->flush();
        Result<std::shared_ptr<const platform::ReadOnlyFile>> file =
            flushed ? platform::ReadOnlyFile::open(m_file->fileName())
                    : Result<std::shared_ptr<const platform::ReadOnlyFile>>(Error{flushed.error()});
        Result<QList<CMemoryStream>> attachments =
            file ? NoteStore::attachmentsIn(*file, m_decoder->attachments())
                 : Result<QList<CMemoryStream>>(Error{file.error()});
        if (!attachments) {
            fail(errorCaption(), Text::tr("Nota de %1 descartada: não foi possível gravar: %2")
                                     .arg(m_peer, attachments.error()));
            return;
        }
        record.attachments = std::move(attachments).value();
    }
    Event e{Event::NoteReceived, {}, std::move(record), std::move(m_file), {}, {}};
    m_events.push_back(std::move(e));
    m_noteDone = true;
    close();
}

void ResponderSession::endOfStream()
{
    if (m_state == State::Payload) {
        fail(errorCaption(), Text::tr("Nota de %1 descartada: chegaram %2 de %3 bytes")
                                 .arg(m_peer)
                                 .arg(m_payloadReceived)
                                 .arg(m_payloadLength));
        return;
    }
    if (m_state != State::Closed)
        m_endedBySender = true;
    close();
}

void ResponderSession::timedOut()
{
    if (m_state == State::Payload) {
        fail(errorCaption(),
             Text::tr("Nota de %1 descartada: o remetente parou de enviar depois de %2 de %3 bytes")
                 .arg(m_peer)
                 .arg(m_payloadReceived)
                 .arg(m_payloadLength));
        return;
    }
    stalledBeforePayload();
}

void ResponderSession::deadlinePassed()
{
    if (m_state == State::Payload) {
        fail(errorCaption(),
             Text::tr("Nota de %1 descartada: chegaram só %2 de %3 bytes no tempo permitido")
                 .arg(m_peer)
                 .arg(m_payloadReceived)
                 .arg(m_payloadLength));
        return;
    }
    stalledBeforePayload();
}

// A sender that asked for the key and then stopped loses its note: the user is told.
void ResponderSession::stalledBeforePayload()
{
    if (m_state == State::SessionKey)
        fail(errorCaption(),
             Text::tr("Nota de %1 descartada: a chave de sessão não chegou a tempo").arg(m_peer));
    else if (m_state == State::Length)
        fail(errorCaption(), Text::tr("Nota de %1 descartada: o tamanho da nota não chegou a tempo "
                                      "depois da troca de chaves")
                                 .arg(m_peer));
    else
        close();
}

void ResponderSession::tooSlow(qint64 arrived, qint64 windowMs, qint64 bytesPerSecond)
{
    if (m_state != State::Payload)
        return;
    fail(errorCaption(),
         Text::tr("Nota de %1 descartada: chegaram %2 bytes em %3 ms, abaixo da taxa "
                  "mínima de %4 bytes/s (%5 de %6 bytes recebidos)")
             .arg(m_peer)
             .arg(arrived)
             .arg(windowMs)
             .arg(bytesPerSecond)
             .arg(m_payloadReceived)
             .arg(m_payloadLength));
}

void ResponderSession::evict(const QString& why)
{
    if (m_state == State::Closed)
        return;
    if (noteUnderWay())
        fail(errorCaption(), Text::tr("Nota de %1 descartada: %2").arg(m_peer, why));
    else
        close();
}

bool ResponderSession::noteUnderWay() const
{
    return m_state == State::SessionKey || m_state == State::Length || m_state == State::Payload;
}

void ResponderSession::fail(const QString& caption, const QString& message)
{
    m_events.push_back(Event{Event::Failed, {}, {}, {}, caption, message});
    close();
}

void ResponderSession::close()
{
    m_state = State::Closed;
    m_pending.clear();
    m_plain = QByteArray();
    m_decoder.reset();
    m_file.reset(); // a note not delivered leaves nothing behind
    m_cipher.reset();
    // A delivered note is still held by whoever stores it; its share goes with the session.
    if (!m_noteDone)
        releaseBudget();
}

QByteArray ResponderSession::takeOutput()
{
    return std::exchange(m_output, QByteArray());
}

std::vector<ResponderSession::Event> ResponderSession::takeEvents()
{
    return std::exchange(m_events, {});
}
