/*
 * Implements the RSA key exchange and the RC4 payload cipher with Nettle and GMP, and reads and
 * writes key blobs as a little-endian header followed by numbers stored least significant byte
 * first. A receiver generates its pair (or, in tests, imports one) and exports the public key
 * blob. A sender checks that blob field by field, makes a random 16-byte session key once, wraps
 * it with PKCS#1 v1.5 and exports it; the receiver unwraps it with unwrapSessionKey, and both
 * sides then use Rc4Cipher. Failures come back as Error values whose text ends with a hexadecimal
 * code.
 */
#include "net/CCrypt.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <gmp.h>
#include <nettle/rsa.h>

#include <algorithm>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(CCrypt)
};

} // namespace

namespace {

// Randomness for key generation, padding and RSA blinding: the system's cryptographic source.
void systemRandom(void*, size_t length, uint8_t* dst)
{
    QRandomGenerator* source = QRandomGenerator::system();
    // Fills the buffer one 32-bit word at a time and uses only part of the last word. For example,
    // a length of 10 takes 4, 4, then 2 bytes.
    while (length > 0) {
        const quint32 word = source->generate();
        const size_t n = std::min<size_t>(length, sizeof word);
        std::memcpy(dst, &word, n);
        dst += n;
        length -= n;
    }
}

quint32 readLe32(const uchar* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

void writeLe32(QByteArray& out, quint32 v)
{
    const char bytes[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.append(bytes, 4);
}

// A number stored least significant byte first, as the key blobs hold them.
void mpzFromLe(mpz_t x, const uchar* p, size_t n)
{
    // Reads n one-byte words in least-significant-first order. With one-byte words the endianness
    // argument has no effect.
    mpz_import(x, n, -1, 1, 0, 0, p);
}

// The number as exactly n bytes, least significant first; false when it does not fit.
bool mpzToLe(const mpz_t x, size_t n, QByteArray& out)
{
    // mpz_sizeinbase reports 1 for zero, so the sign test lets zero pass for any n. Unused high
    // bytes stay zero: with n = 4, 0x0102 becomes 02 01 00 00.
    if (mpz_sizeinbase(x, 256) > n && mpz_sgn(x) != 0)
        return false;
    QByteArray bytes(qsizetype(n), '\0');
    size_t written = 0;
    mpz_export(bytes.data(), &written, -1, 1, 0, 0, x);
    out.append(bytes);
    return true;
}

constexpr int kSimpleHeaderSize = CCrypt::kSimpleBlobHeaderSize;
constexpr int kRsaHeaderSize = CCrypt::kPublicKeyBlobHeaderSize;
constexpr quint32 kMagicRsa1 = 0x31415352; // "RSA1": public key
constexpr quint32 kMagicRsa2 = 0x32415352; // "RSA2": private key
constexpr quint32 kPublicExponent = 65537;

struct BlobHeader
{
    quint8 type;
    quint8 version;
    quint16 reserved;
    quint32 algId;
};

BlobHeader readHeader(QByteArrayView blob)
{
    // Reads eight bytes, so every caller checks the blob against the header size before calling.
    const auto* p = reinterpret_cast<const uchar*>(blob.data());
    return {p[0], p[1], quint16(p[2] | p[3] << 8), readLe32(p + 4)};
}

// The code the platform gives for a blob header that is not the expected one, or 0.
quint32 checkHeader(const BlobHeader& h, quint8 type, quint32 algId)
{
    // Fields are tested in order (type, version, reserved, algorithm), and the first mismatch
    // decides the code.
    if (h.type != type)
        return CCrypt::NTE_BAD_TYPE;
    if (h.version != CCrypt::kBlobVersion)
        return CCrypt::NTE_BAD_VER;
    if (h.reserved != 0)
        return CCrypt::NTE_BAD_DATA;
    if (h.algId != algId)
        return CCrypt::NTE_BAD_ALGID;
    return 0;
}

// Bit lengths the blobs may carry: whole bytes, and small enough for the 4096-byte buffer.
bool validBitLength(quint32 bits)
{
    return bits >= quint32(CCrypt::kMinPeerBits) && bits <= quint32(CCrypt::kMaxPeerBits) &&
           bits % 8 == 0;
}

} // namespace

// The RSA key pair as Nettle holds it.
struct CCrypt::KeyPair
{
    // Each init is paired with a clear in the destructor. Copying is deleted because the Nettle
    // structs own GMP memory that a copy would free twice.
    KeyPair()
    {
        rsa_public_key_init(&pub);
        rsa_private_key_init(&priv);
    }
    ~KeyPair()
    {
        rsa_public_key_clear(&pub);
        rsa_private_key_clear(&priv);
    }
    KeyPair(const KeyPair&) = delete;
    KeyPair& operator=(const KeyPair&) = delete;

    rsa_public_key pub;
    rsa_private_key priv;
};

// ---------------------------------------------------------------------------------------------

Rc4Cipher::Rc4Cipher(const std::array<quint8, 16>& key)
{
    arcfour_set_key(&m_state, key.size(), key.data());
}

void Rc4Cipher::apply(char* data, qsizetype n)
{
    // Zero or negative sizes return before the size_t cast.
    if (n <= 0)
        return;
    auto* bytes = reinterpret_cast<uint8_t*>(data);
    // The same buffer is both source and destination, so the data is transformed in place.
    arcfour_crypt(&m_state, size_t(n), bytes, bytes);
}

void Rc4Cipher::apply(const char* from, char* into, qsizetype n)
{
    if (n <= 0)
        return;
    arcfour_crypt(&m_state, size_t(n), reinterpret_cast<uint8_t*>(into),
                  reinterpret_cast<const uint8_t*>(from));
}

// ---------------------------------------------------------------------------------------------

CCrypt::CCrypt() = default;

CCrypt::~CCrypt()
{
    // The session key should not linger in freed memory.
    if (m_sessionKey)
        std::fill(m_sessionKey->begin(), m_sessionKey->end(), quint8(0));
}

QString CCrypt::errorText(const QString& message, quint32 code)
{
    // The code is shown in uppercase hex: 255 appears as "FF".
    return Text::tr("%1\nCódigo do Erro: %2").arg(message, QString::number(code, 16).toUpper());
}

QString CCrypt::msgGenerateKeyPair()
{
    return Text::tr("Erro gerando par de chaves de criptografia pública/privada");
}
QString CCrypt::msgExportPublicKey()
{
    return Text::tr("Erro exportando chave pública de criptografia");
}
QString CCrypt::msgImportPeerKey()
{
    return Text::tr("Erro importando chave pública de criptografia do servidor");
}
QString CCrypt::msgGenerateSessionKey()
{
    return Text::tr("Erro gerando chave simétrica de criptografia");
}
QString CCrypt::msgExportSessionKey()
{
    return Text::tr("Erro exportando chave simétrica de criptografia");
}
QString CCrypt::msgEncrypt()
{
    return Text::tr("Erro criptografando conteúdo da nota");
}
QString CCrypt::msgDecrypt()
{
    return Text::tr("Erro decriptografando conteúdo da nota");
}

bool CCrypt::HasKeyPair() const
{
    return m_keyPair != nullptr;
}

Status CCrypt::GenerateKeyPair()
{
    // Generation happens in a fresh pair, and m_keyPair is replaced only on success, so a failure
    // keeps any earlier pair.
    auto pair = std::make_unique<KeyPair>();
    // The exponent is set before the call, and an e_size of 0 tells Nettle to use this e instead
    // of choosing one.
    mpz_set_ui(pair->pub.e, kPublicExponent);
    // The modulus must come out at exactly kKeyPairBits / 8 bytes, because the export writes the
    // modulus at that width.
    if (!rsa_generate_keypair(&pair->pub, &pair->priv, nullptr, systemRandom, nullptr, nullptr,
                              kKeyPairBits, 0) ||
        pair->pub.size != size_t(kKeyPairBits / 8))
        return Error{errorText(msgGenerateKeyPair(), NTE_FAIL)};
    m_keyPair = std::move(pair);
    return Status::success();
}

Result<CMemoryStream> CCrypt::ExportPublicKey() const
{
    if (!m_keyPair)
        return Error{errorText(msgExportPublicKey(), NTE_NO_KEY)};
    const size_t k = m_keyPair->pub.size;
    QByteArray blob;
    blob.reserve(qsizetype(kRsaHeaderSize + k));
    blob.append(char(kPublicKeyBlob));
    blob.append(char(kBlobVersion));
    blob.append(2, '\0');
    writeLe32(blob, kAlgRsaKeyExchange);
    writeLe32(blob, kMagicRsa1);
    writeLe32(blob, quint32(k * 8));
    // The blob has a 32-bit exponent field, so a larger exponent cannot be exported.
    if (mpz_sizeinbase(m_keyPair->pub.e, 2) > 32)
        return Error{errorText(msgExportPublicKey(), NTE_BAD_KEY)};
    writeLe32(blob, quint32(mpz_get_ui(m_keyPair->pub.e)));
    // The modulus is written at exactly k bytes, and the whole blob must fit kBlobBufferSize.
    if (!mpzToLe(m_keyPair->pub.n, k, blob) || blob.size() > kBlobBufferSize)
        return Error{errorText(msgExportPublicKey(), NTE_BAD_KEY)};
    return CMemoryStream::fromBytes(blob);
}

Result<CMemoryStream> CCrypt::ExportSessionKey(QByteArrayView peerPublicKeyBlob)
{
    // 1. The peer's public key, every field checked before use.
    const auto importError = [](quint32 code) {
        return Error{errorText(msgImportPeerKey(), code)};
    };
    const QByteArrayView blob = peerPublicKeyBlob;
    // Checked first because the reads below go up to offset 16 within the header.
    if (blob.size() < kRsaHeaderSize)
        return importError(NTE_BAD_DATA);
    if (const quint32 code = checkHeader(readHeader(blob), kPublicKeyBlob, kAlgRsaKeyExchange))
        return importError(code);
    const auto* p = reinterpret_cast<const uchar*>(blob.data());
    if (readLe32(p + 8) != kMagicRsa1)
        return importError(NTE_BAD_DATA);
    const quint32 bits = readLe32(p + CCrypt::kPublicKeyBitLengthAt);
    if (!validBitLength(bits))
        return importError(NTE_BAD_DATA);
    const size_t k = bits / 8;
    // The length must match exactly, so trailing bytes are refused.
    if (blob.size() != qsizetype(kRsaHeaderSize + k))
        return importError(NTE_BAD_LEN);
    const quint32 exponent = readLe32(p + 16);
    // An exponent of 1 would send the key in the clear; an even one cannot be an RSA key.
    if (exponent < 3 || exponent % 2 == 0)
        return importError(NTE_BAD_DATA);

    KeyPair peer;
    mpz_set_ui(peer.pub.e, exponent);
    mpzFromLe(peer.pub.n, p + kRsaHeaderSize, k);
    // Nettle's prepare step sets size from the modulus itself. If the top bytes are zero (say k =
    // 128 but the number fills only 127 bytes), size differs from k and the blob is refused. An
    // even modulus is refused outright.
    if (mpz_even_p(peer.pub.n) || !rsa_public_key_prepare(&peer.pub) || peer.pub.size != k)
        return importError(NTE_BAD_DATA);

    // 2. The session key, made once per object.
    if (!m_sessionKey) {
        std::array<quint8, 16> key{};
        systemRandom(nullptr, key.size(), key.data());
        m_sessionKey = key;
    }

    // 3. Wrapped with PKCS#1 v1.5 type 2 (non-zero random padding), stored least significant
    // byte first after the blob header and the wrapping key's ALG_ID.
    QByteArray out;
    out.reserve(qsizetype(kSimpleHeaderSize + k));
    out.append(char(kSimpleBlob));
    out.append(char(kBlobVersion));
    out.append(2, '\0');
    writeLe32(out, kAlgRc4);
    writeLe32(out, kAlgRsaKeyExchange);
    mpz_t wrapped;
    mpz_init(wrapped);
    // rsa_encrypt fails when the modulus is too short for the 16 key bytes plus the padding.
    const bool ok = rsa_encrypt(&peer.pub, nullptr, systemRandom, m_sessionKey->size(),
                                m_sessionKey->data(), wrapped) &&
                    mpzToLe(wrapped, k, out);
    // Cleared before ok is tested, so the number is freed on both paths.
    mpz_clear(wrapped);
    if (!ok || out.size() > kBlobBufferSize)
        return Error{errorText(msgExportSessionKey(), NTE_BAD_KEY)};
    return CMemoryStream::fromBytes(out);
}

Result<Rc4Cipher> CCrypt::SessionCipher() const
{
    // There is no session key until ExportSessionKey has succeeded, so this call must come after
    // it.
    if (!m_sessionKey)
        return Error{errorText(msgEncrypt(), NTE_BAD_KEY)};
    // Each call starts a new keystream from its beginning, so the two ends must each use a cipher
    // made at the same point.
    return Rc4Cipher(*m_sessionKey);
}

Result<CMemoryStream> CCrypt::Encrypt(QByteArrayView plain)
{
    if (plain.size() > qsizetype(std::numeric_limits<quint32>::max()))
        return Error{errorText(msgEncrypt(), NTE_BAD_LEN)};
    Result<Rc4Cipher> cipher = SessionCipher();
    if (!cipher)
        return Error{cipher.error()};
    // Encrypts a copy, leaving the caller's bytes unchanged.
    QByteArray bytes(plain.data(), plain.size());
    cipher.value().apply(bytes.data(), bytes.size());
    return CMemoryStream::fromBytes(bytes);
}

std::optional<std::array<quint8, 16>> CCrypt::unwrapSessionKey(QByteArrayView blob,
                                                               quint32* code) const
{
    // Writes the code through the pointer, which must not be null, and returns nothing.
    const auto fail = [code](quint32 c) -> std::optional<std::array<quint8, 16>> {
        *code = c;
        return std::nullopt;
    };
    if (!m_keyPair)
        return fail(NTE_NO_KEY);
    // The expected size comes from this object's own modulus, not from the blob.
    const size_t k = m_keyPair->pub.size;
    if (blob.size() < kSimpleHeaderSize)
        return fail(NTE_BAD_DATA);
    if (const quint32 c = checkHeader(readHeader(blob), kSimpleBlob, kAlgRc4))
        return fail(c);
    const auto* p = reinterpret_cast<const uchar*>(blob.data());
    // After the header comes the algorithm of the key that wrapped the session key.
    if (readLe32(p + 8) != kAlgRsaKeyExchange)
        return fail(NTE_BAD_ALGID);
    if (blob.size() != qsizetype(kSimpleHeaderSize + k))
        return fail(NTE_BAD_LEN);

    // Nettle refuses a cipher text at or above the modulus, and checks the PKCS#1 v1.5 type 2
    // padding (00 02, at least 8 non-zero bytes, 00, then exactly the 16 key bytes) without
    // branching on it, so the time taken does not tell which rule failed. The randomness
    // blinds the private-key operation.
    mpz_t c;
    mpz_init(c);
    mpzFromLe(c, p + kSimpleHeaderSize, k);
    std::array<quint8, 16> key{};
    // The length is fixed at 16, so a correctly padded message of any other length is refused as
    // well.
    const bool ok = rsa_sec_decrypt(&m_keyPair->pub, &m_keyPair->priv, nullptr, systemRandom,
                                    key.size(), key.data(), c) != 0;
    mpz_clear(c);
    if (!ok)
        return fail(NTE_BAD_DATA);
    return key;
}

Result<Rc4Cipher> CCrypt::ImportSessionKey(QByteArrayView sessionKeyBlob) const
{
    quint32 code = 0;
    const auto key = unwrapSessionKey(sessionKeyBlob, &code);
    if (!key)
        return Error{errorText(msgDecrypt(), code)};
    return Rc4Cipher(*key);
}

Result<CMemoryStream> CCrypt::Decrypt(QByteArrayView cipher, const CMemoryStream& sessionKeyBlob)
{
    if (cipher.size() > qsizetype(std::numeric_limits<quint32>::max()))
        return Error{errorText(msgDecrypt(), NTE_BAD_LEN)};
    // A new cipher is unwrapped for every call, so each cipher text is decrypted from the start of
    // the keystream.
    Result<Rc4Cipher> rc4 = ImportSessionKey(QByteArrayView(sessionKeyBlob.bytes()));
    if (!rc4)
        return Error{rc4.error()};
    QByteArray bytes(cipher.data(), cipher.size());
    rc4.value().apply(bytes.data(), bytes.size());
    return CMemoryStream::fromBytes(bytes);
}

Status CCrypt::ImportKeyPairForTesting(QByteArrayView privateKeyBlob)
{
    const auto fail = [](quint32 code) { return Error{errorText(msgGenerateKeyPair(), code)}; };
    const QByteArrayView blob = privateKeyBlob;
    if (blob.size() < kRsaHeaderSize)
        return fail(NTE_BAD_DATA);
    if (const quint32 code = checkHeader(readHeader(blob), kPrivateKeyBlob, kAlgRsaKeyExchange))
        return fail(code);
    const auto* p = reinterpret_cast<const uchar*>(blob.data());
    const quint32 bits = readLe32(p + CCrypt::kPublicKeyBitLengthAt);
    // A bit length that is a multiple of 16 keeps the half-length fields as whole bytes.
    if (readLe32(p + 8) != kMagicRsa2 || !validBitLength(bits) || bits % 16 != 0)
        return fail(NTE_BAD_DATA);
    // The body holds n (k bytes), then p, q, a, b, c (h bytes each), then d (k bytes). For 1024
    // bits that is k = 128 and h = 64, so 576 bytes follow the header.
    const size_t k = bits / 8, h = k / 2;
    if (blob.size() != qsizetype(kRsaHeaderSize + k + 5 * h + k))
        return fail(NTE_BAD_LEN);

    auto pair = std::make_unique<KeyPair>();
    const uchar* at = p + kRsaHeaderSize;
    mpz_set_ui(pair->pub.e, readLe32(p + 16));
    mpzFromLe(pair->pub.n, at, k);
    at += k;
    // The half-length parts fill Nettle's p, q, a, b and c in that order.
    for (mpz_t* part :
         {&pair->priv.p, &pair->priv.q, &pair->priv.a, &pair->priv.b, &pair->priv.c}) {
        mpzFromLe(*part, at, h);
        at += h;
    }
    mpzFromLe(pair->priv.d, at, k);

    mpz_t product;
    mpz_init(product);
    mpz_mul(product, pair->priv.p, pair->priv.q);
    // p times q must equal n exactly, or the pair is refused.
    const bool consistent = mpz_cmp(product, pair->pub.n) == 0;
    mpz_clear(product);
    // The prepare steps compute the key sizes, and the modulus must take the full k bytes, as in
    // the public-key check.
    if (!consistent || !rsa_public_key_prepare(&pair->pub) ||
        !rsa_private_key_prepare(&pair->priv) || pair->pub.size != k)
        return fail(NTE_BAD_DATA);
    // The existing pair is replaced only after every check has passed.
    m_keyPair = std::move(pair);
    return Status::success();
}
