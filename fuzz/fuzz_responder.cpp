// Drives the responder's per-connection state machine with arbitrary input: raw bytes in any
// split, and (so that the fuzzer reaches the payload) a real key exchange followed by payload
// bytes encrypted with the agreed key, plus the time-outs and the end of the stream.

#include "net/CCrypt.h"
#include "net/ResponderSession.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace {

struct Receiver
{
    CCrypt crypt;
    QByteArray publicKey;
    Receiver()
    {
        if (crypt.GenerateKeyPair().ok()) {
            Result<CMemoryStream> blob = crypt.ExportPublicKey();
            if (blob)
                publicKey = blob->bytes();
        }
    }
};

Receiver& receiver()
{
    static Receiver r; // one key pair for the run, as a real responder has
    return r;
}

class Input
{
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_pos >= m_size; }
    uint8_t byte() { return atEnd() ? 0 : m_data[m_pos++]; }
    QByteArray bytes(size_t n)
    {
        n = std::min(n, m_size - m_pos);
        QByteArray b(reinterpret_cast<const char*>(m_data + m_pos), qsizetype(n));
        m_pos += n;
        return b;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Receiver& r = receiver();
    if (r.publicKey.isEmpty())
        return 0;
    ResponderSession::Limits limits;
    limits.maxPayloadBytes = 1 << 20;
    static const QTemporaryDir incoming; // notes on their way in are written here
    limits.folder = incoming.path();
    ResponderSession session(r.crypt, r.publicKey, "HOST", QStringLiteral("10.0.0.9"), limits);
    std::unique_ptr<CCrypt> sender;
    std::optional<Rc4Cipher> cipher;

    Input in(data, size);
    int steps = 0;
    while (!in.atEnd() && !session.isClosed() && ++steps < 4096) {
        const uint8_t op = in.byte();
        switch (op % 8) {
        case 0:
        case 1:
        case 2: // raw bytes, as a peer could send them
            session.receive(in.bytes(in.byte()));
            break;
        case 3: { // a real key exchange, so that the payload is reached
            session.receive("puk");
            const QByteArray answer = session.takeOutput();
            sender = std::make_unique<CCrypt>();
            Result<CMemoryStream> blob = sender->ExportSessionKey(answer.right(68));
            if (!blob)
                break;
            session.receive(blob->bytes());
            Result<Rc4Cipher> c = sender->SessionCipher();
            if (c)
                cipher.emplace(std::move(c).value());
            break;
        }
        case 4: { // bytes encrypted with the agreed key (plain when there is none)
            QByteArray b = in.bytes(size_t(in.byte()) * (op >> 3 ? 16 : 1));
            if (cipher)
                cipher->apply(b.data(), b.size());
            session.receive(b);
            break;
        }
        case 5:
            session.nameWaitExpired();
            break;
        case 6:
            session.endOfStream();
            break;
        case 7:
            session.timedOut();
            break;
        }
        session.takeOutput();
        for (const ResponderSession::Event& e : session.takeEvents()) {
            // Whatever comes out must be whole: a received note re-encodes without fault.
            if (e.kind == ResponderSession::Event::NoteReceived &&
                e.note.attachments.size() > 0xFFFF)
                __builtin_trap();
        }
    }
    return 0;
}
