#include "net/ResponderSession.h"

#include "notes/NoteCodec.h"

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

qsizetype ResponderSession::sessionBlobSize(qsizetype publicKeyBlobSize)
{
    // PUBLICKEYBLOB: 8-byte header, 12-byte RSAPUBKEY, modulus. SIMPLEBLOB: 8-byte header,
    // 4-byte algorithm id, the key wrapped to the modulus size.
    return 12 + std::max<qsizetype>(0, publicKeyBlobSize - 20);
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
    const qsizetype wanted = qsizetype(m_payloadLength) - m_payloadReceived;
    // Bytes past the announced length are not part of the note; they are not kept.
    const qsizetype n = std::min(wanted, bytes.size());
    if (m_payload.size() < m_payloadReceived + n) {
        // Grow with what really arrives, so an announced length costs nothing until the bytes
        // come; doubling keeps the copies few.
        const qsizetype target = std::min<qsizetype>(
            m_payloadLength,
            std::max({m_payloadReceived + n, 2 * m_payload.size(), kInitialPayloadSpace}));
        m_payload.resize(target);
    }
    char* at = m_payload.data() + m_payloadReceived;
    std::memcpy(at, bytes.data(), size_t(n));
    m_cipher->apply(at, n);
    m_payloadReceived += n;
    if (m_payloadReceived == qsizetype(m_payloadLength))
        finishPayload();
}

void ResponderSession::finishPayload()
{
    Result<NoteRecord> note =
        NoteCodec::decode(QByteArrayView(m_payload.constData(), m_payloadReceived));
    m_payload = QByteArray(); // the record holds its own copy now
    if (!note) {
        fail(kErrorCaption, u"Nota de %1 descartada: %2"_s.arg(m_peer, note.error()));
        return;
    }
    m_events.push_back(Event{Event::NoteReceived, {}, std::move(note).value(), {}, {}});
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

void ResponderSession::fail(const QString& caption, const QString& message)
{
    m_events.push_back(Event{Event::Failed, {}, {}, caption, message});
    close();
}

void ResponderSession::close()
{
    m_state = State::Closed;
    m_pending.clear();
    m_payload = QByteArray();
    m_cipher.reset();
}

QByteArray ResponderSession::takeOutput()
{
    return std::exchange(m_output, QByteArray());
}

std::vector<ResponderSession::Event> ResponderSession::takeEvents()
{
    return std::exchange(m_events, {});
}
