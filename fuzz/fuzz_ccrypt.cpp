// Key blobs come from the network: every byte a peer sends must be refused cleanly or imported
// correctly. The first input byte picks what the rest is fed to.
#include "net/CCrypt.h"

#include <gmp.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

CCrypt& receiver()
{
    static CCrypt* crypt = [] {
        auto* c = new CCrypt; // lives for the whole run
        if (!c->GenerateKeyPair())
            std::abort();
        return c;
    }();
    return *crypt;
}

const QByteArray& receiverPublicBlob()
{
    static const QByteArray blob = receiver().ExportPublicKey()->bytes();
    return blob;
}

// The padding rule, written plainly: 00 02, non-zero bytes, 00, then exactly 16 key bytes.
bool paddingValid(const uint8_t* em, size_t k)
{
    if (em[0] != 0 || em[1] != 2 || em[k - 17] != 0)
        return false;
    for (size_t i = 2; i < k - 17; ++i)
        if (em[i] == 0)
            return false;
    return k - 19 >= 8;
}

// A SIMPLEBLOB for the receiver's key whose RSA plain text is the given block.
QByteArray wrapRaw(const uint8_t* block, size_t k)
{
    const auto* p = reinterpret_cast<const uchar*>(receiverPublicBlob().constData());
    mpz_t n, m, c;
    mpz_inits(n, m, c, nullptr);
    mpz_import(n, k, -1, 1, 0, 0, p + 20);
    mpz_import(m, k, 1, 1, 0, 0, block);
    mpz_powm_ui(c, m, 65537, n);
    QByteArray out = QByteArray::fromHex("010200000168000000a40000");
    QByteArray wrapped(qsizetype(k), '\0');
    size_t written = 0;
    mpz_export(wrapped.data(), &written, -1, 1, 0, 0, c);
    mpz_clears(n, m, c, nullptr);
    return out + wrapped;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0] % 4;
    const QByteArrayView rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    switch (mode) {
    case 0: { // a peer's public key blob
        CCrypt sender;
        const auto blob = sender.ExportSessionKey(rest);
        if (blob.ok() != sender.HasSessionKey())
            std::abort();
        if (blob.ok() && blob->GetLength() != quint32(12 + (rest.size() - 20)))
            std::abort();
        break;
    }
    case 1: { // a sender's session key blob, then a payload
        const auto cipher = receiver().ImportSessionKey(rest);
        if (cipher.ok()) {
            const auto plain =
                receiver().Decrypt(rest, CMemoryStream::fromBytes(rest.toByteArray()));
            if (!plain.ok() || plain->GetLength() != quint32(rest.size()))
                std::abort();
        }
        break;
    }
    case 2: { // an arbitrary padded block, wrapped honestly: unwrapped iff the padding is valid
        constexpr size_t k = 48;
        if (rest.size() < qsizetype(k))
            return 0;
        uint8_t block[k];
        std::memcpy(block, rest.data(), k);
        block[0] &= 0x7f; // below the modulus, whose top bit is set
        const auto cipher = receiver().ImportSessionKey(wrapRaw(block, k));
        if (cipher.ok() != paddingValid(block, k))
            std::abort();
        if (cipher.ok()) {
            std::array<quint8, 16> key{};
            std::memcpy(key.data(), block + k - 16, 16);
            Rc4Cipher reference(key);
            Rc4Cipher imported = cipher.value();
            char a[32] = {}, b[32] = {};
            reference.apply(a, sizeof a);
            imported.apply(b, sizeof b);
            if (std::memcmp(a, b, sizeof a) != 0)
                std::abort();
        }
        break;
    }
    default: { // streaming in pieces equals the one-shot form
        if (rest.size() < 1)
            return 0;
        CCrypt sender;
        if (!sender.ExportSessionKey(receiverPublicBlob()).ok())
            std::abort();
        const QByteArray oneShot = sender.Encrypt(rest)->bytes();
        QByteArray streamed = rest.toByteArray();
        Rc4Cipher cipher = sender.SessionCipher().value();
        const qsizetype step = 1 + uint8_t(rest[0]) % 37;
        for (qsizetype at = 0; at < streamed.size(); at += step)
            cipher.apply(streamed.data() + at, std::min(step, streamed.size() - at));
        if (streamed != oneShot)
            std::abort();
        break;
    }
    }
    return 0;
}
