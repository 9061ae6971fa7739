#include "net/ResponderSession.h"

#include "notes/CodePage.h"
#include "notes/NoteCodec.h"
#include "notes/NoteLayout.h"
#include "platform/LargeBuffer.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kMaxNameBytes = 16384;          // what one read of the name could return
constexpr qsizetype kInitialPayloadSpace = 1 << 20; // grown as bytes really arrive
const QString kErrorCaption = u"Erro"_s;
const QString kCryptoCaption = u"Erro de criptografia"_s;

} // namespace

ResponderSession::ResponderSession(const CCrypt& crypt, QByteArray publicKeyBlob,
                                   QByteArray hostName, const QString& peerLabel, Limits limits)
    : m_crypt(crypt), m_publicKeyBlob(std::move(publicKeyBlob)), m_hostName(std::move(hostName)),
      m_peer(peerLabel), m_limits(limits)
{
}

ResponderSession::~ResponderSession()
{
    if (m_limits.budget)
        m_limits.budget->give(m_charged);
}

qsizetype ResponderSession::bufferedBytes() const
{
    qsizetype held = m_pending.capacity() + m_head.capacity() + m_data.capacity();
    for (const CMemoryStream& a : m_attachments)
        held += a.bytes().size();
    return held;
}

void ResponderSession::releaseBudget()
{
    if (m_limits.budget)
        m_limits.budget->give(std::exchange(m_charged, 0));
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
                fail(kCryptoCaption, cipher.error());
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
                fail(kErrorCaption,
                     u"Nota de %1 recusada: o tamanho anunciado (%2 bytes) passa do limite de %3 "
                     u"bytes"_s.arg(m_peer)
                         .arg(m_payloadLength)
                         .arg(m_limits.maxPayloadBytes));
                return;
            }
            m_state = State::Payload;
            if (m_payloadLength == 0) {
                finishPayload();
                return;
            }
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
        if (maybeId) {
            m_state = State::Name;
        } else {
            m_output.append(m_publicKeyBlob);
            m_state = State::SessionKey;
        }
        return true;
    }
    // Anything else is a payload, and no session key came before it: it could never be
    // decrypted, so it is refused before a byte of it is read.
    Result<Rc4Cipher> none = m_crypt.ImportSessionKey(QByteArrayView());
    fail(kCryptoCaption,
         none ? CCrypt::errorText(CCrypt::msgDecrypt(), CCrypt::NTE_BAD_KEY) : none.error());
    return false;
}

void ResponderSession::identify(QByteArrayView name)
{
    const qsizetype nul = name.indexOf('\0');
    Event e{Event::Identified, (nul >= 0 ? name.first(nul) : name).toByteArray(), {}, {}, {}};
    m_events.push_back(std::move(e));
    m_output.append(m_hostName);
    m_output.append('\0');
    m_state = State::Request;
}

void ResponderSession::nameWaitExpired()
{
    if (m_state == State::Name && m_pending.isEmpty()) {
        identify(QByteArrayView());
        process();
    }
}

void ResponderSession::acceptPayloadBytes(QByteArrayView bytes)
{
    // Bytes past the announced length are not part of the note; they are not kept.
    qsizetype left = std::min(qsizetype(m_payloadLength) - m_payloadReceived, bytes.size());
    // Every byte kept counts against what all connections may hold together; a connection
    // that would pass it is refused rather than let the others starve or memory run out.
    if (m_limits.budget && left > 0) {
        if (!m_limits.budget->take(left)) {
            fail(kErrorCaption,
                 u"Nota de %1 recusada: as notas em recepção já ocupam o limite de %2 bytes de "
                 u"memória"_s.arg(m_peer)
                     .arg(m_limits.budget->limit()));
            return;
        }
        m_charged += left;
    }
    const char* p = bytes.data();
    while (left > 0 && m_state == State::Payload) {
        const qsizetype taken = takeRecordBytes(p, left);
        p += taken;
        left -= taken;
        m_payloadReceived += taken;
    }
    if (m_state == State::Payload && m_payloadReceived == qsizetype(m_payloadLength))
        finishPayload();
}

// Decrypts and files up to n bytes into the part of the record being read; returns how many
// it took. Each byte goes through the key stream exactly once, in order.
qsizetype ResponderSession::takeRecordBytes(const char* cipher, qsizetype n)
{
    const auto decryptInto = [this](QByteArray& to, const char* from, qsizetype k) {
        const qsizetype at = to.size();
        to.append(from, k);
        m_cipher->apply(to.data() + at, k);
    };
    const qsizetype remaining = qsizetype(m_payloadLength) - m_payloadReceived;
    switch (m_part) {
    case Part::Head: {
        const qsizetype want = m_headSize ? m_headSize : NoteCodec::kHeaderSize;
        const qsizetype k = std::min(n, want - m_head.size());
        decryptInto(m_head, cipher, k);
        if (m_headSize == 0 && m_head.size() == NoteCodec::kHeaderSize) {
            const char* h = m_head.constData();
            m_headSize = NoteCodec::kHeaderSize +
                         qsizetype(qFromLittleEndian<quint16>(h + NoteLayout::kTitleLength)) +
                         qsizetype(qFromLittleEndian<quint32>(h + NoteLayout::kBodyLength));
            m_attachmentsLeft = qFromLittleEndian<quint16>(h + NoteLayout::kAttachmentCount);
        }
        if (m_headSize != 0 && m_head.size() == m_headSize)
            m_part = m_attachmentsLeft > 0 ? Part::Name : Part::Tail;
        return k;
    }
    case Part::Name: {
        // One byte at a time: the name ends at its NUL, and what follows is the length.
        char c = *cipher;
        m_cipher->apply(&c, 1);
        if (c == '\0') {
            m_name = std::exchange(m_small, QByteArray());
            m_part = Part::Size;
        } else if (m_small.size() == NoteCodec::kNameWindow - 1) {
            fail(kErrorCaption, u"Nota de %1 descartada: nota inválida: o nome do anexo %2 passa "
                                u"de %3 bytes"_s.arg(m_peer)
                                    .arg(m_attachments.size() + 1)
                                    .arg(NoteCodec::kNameWindow - 1));
        } else {
            m_small.append(c);
        }
        return 1;
    }
    case Part::Size: {
        const qsizetype k = std::min(n, 4 - m_small.size());
        decryptInto(m_small, cipher, k);
        if (m_small.size() == 4) {
            m_dataSize = qsizetype(qFromLittleEndian<quint32>(m_small.constData()));
            m_small.clear();
            m_dataReceived = 0;
            m_data = QByteArray();
            if (m_dataSize > remaining - k) {
                // The record announces more than the payload holds.
                fail(kErrorCaption, u"Nota de %1 descartada: nota incompleta: faltam bytes num "
                                    u"anexo"_s.arg(m_peer));
                return k;
            }
            m_part = Part::Data;
            if (m_dataSize == 0)
                takeRecordBytes(cipher, 0); // an empty attachment is complete at once
        }
        return k;
    }
    case Part::Data: {
        const qsizetype k = std::min(n, m_dataSize - m_dataReceived);
        if (m_data.size() < m_dataReceived + k) {
            // The buffer grows with the bytes that really arrived, never to the announced size
            // up front: a peer that announces much and sends little holds little. Doubling
            // keeps the copies few (large blocks are moved by remapping, not copied).
            const qsizetype grown =
                std::max(m_dataReceived + k, std::max(kInitialPayloadSpace, 2 * m_data.size()));
            const qsizetype before = m_data.size();
            m_data.resize(std::min(m_dataSize, grown));
            if (m_data.size() > kInitialPayloadSpace)
                platform::adviseLargeBuffer(m_data.data() + before, m_data.size() - before);
        }
        char* at = m_data.data() + m_dataReceived;
        if (k > 0) {
            std::memcpy(at, cipher, size_t(k));
            m_cipher->apply(at, k);
        }
        m_dataReceived += k;
        if (m_dataReceived == m_dataSize) {
            m_attachments.append(CMemoryStream::fromBytes(std::exchange(m_data, QByteArray()),
                                                          CodePage::toUnicode(m_name)));
            m_part = --m_attachmentsLeft > 0 ? Part::Name : Part::Tail;
        }
        return k;
    }
    case Part::Tail:
        // Bytes after the record are ignored, as in a note file.
        return n;
    }
    return n;
}

void ResponderSession::finishPayload()
{
    if (m_part != Part::Tail) {
        fail(kErrorCaption, u"Nota de %1 descartada: nota incompleta: o registro passa do tamanho "
                            u"anunciado (%2 bytes)"_s.arg(m_peer)
                                .arg(m_payloadLength));
        return;
    }
    // The header, title and body are read by the codec; the attachments are already apart.
    qToLittleEndian<quint16>(0, m_head.data() + NoteLayout::kAttachmentCount);
    Result<NoteRecord> note = NoteCodec::decode(m_head);
    m_head = QByteArray();
    if (!note) {
        fail(kErrorCaption, u"Nota de %1 descartada: %2"_s.arg(m_peer, note.error()));
        return;
    }
    NoteRecord record = std::move(note).value();
    record.attachments = std::exchange(m_attachments, {});
    m_events.push_back(Event{Event::NoteReceived, {}, std::move(record), {}, {}});
    m_noteDone = true;
    close();
}

void ResponderSession::endOfStream()
{
    if (m_state == State::Payload) {
        fail(kErrorCaption, u"Nota de %1 descartada: chegaram %2 de %3 bytes"_s.arg(m_peer)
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
        fail(kErrorCaption,
             u"Nota de %1 descartada: o remetente parou de enviar depois de %2 de %3 bytes"_s
                 .arg(m_peer)
                 .arg(m_payloadReceived)
                 .arg(m_payloadLength));
        return;
    }
    close();
}

void ResponderSession::deadlinePassed()
{
    if (m_state == State::Payload) {
        fail(kErrorCaption,
             u"Nota de %1 descartada: chegaram só %2 de %3 bytes no tempo permitido"_s.arg(m_peer)
                 .arg(m_payloadReceived)
                 .arg(m_payloadLength));
        return;
    }
    close();
}

void ResponderSession::fail(const QString& caption, const QString& message)
{
    m_events.push_back(Event{Event::Failed, {}, {}, caption, message});
    close();
}

void ResponderSession::close()
{
    m_state = State::Closed;
    m_pending.clear();
    m_head = m_small = m_name = m_data = QByteArray();
    m_attachments.clear();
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
