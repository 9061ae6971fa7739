#pragma once

#include "base/Result.h"
#include "notes/CMemoryStream.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <nettle/arcfour.h>

#include <array>
#include <memory>
#include <optional>

// An RC4 key stream. Each apply() continues where the previous one stopped, so a payload can be
// en/decrypted piece by piece while it travels and still match the one-shot form byte for byte.
class Rc4Cipher
{
public:
    explicit Rc4Cipher(const std::array<quint8, 16>& key);

    // En/decrypts in place, continuing the key stream.
    void apply(char* data, qsizetype n);
    // The same from one buffer into another (saves a copy when the input must stay).
    void apply(const char* from, char* into, qsizetype n);

private:
    arcfour_ctx m_state;
};

// The encryption session of the note transfer: a 384-bit RSA key-exchange pair on the receiving
// side, a 128-bit RC4 session key on the sending side, and the two key blob layouts peers
// exchange (PUBLICKEYBLOB, 68 bytes; SIMPLEBLOB, 60 bytes for a 384-bit receiver key).
//
// Every failure comes back as an Error whose text is the user message followed by
// "\nCódigo do Erro: %X" with the code the platform's crypto service gives for that fault.
class CCrypt
{
public:
    // Codes as the platform's crypto service reports them.
    enum ErrorCode : quint32
    {
        NTE_BAD_KEY = 0x80090003,
        NTE_BAD_LEN = 0x80090004,
        NTE_BAD_DATA = 0x80090005,
        NTE_BAD_VER = 0x80090007,
        NTE_BAD_ALGID = 0x80090008,
        NTE_BAD_TYPE = 0x8009000A,
        NTE_NO_KEY = 0x8009000D,
        NTE_BAD_KEYSET = 0x80090016,
        NTE_FAIL = 0x80090020,
    };

    // Blob layout constants.
    static constexpr quint8 kSimpleBlob = 1;
    static constexpr quint8 kPublicKeyBlob = 6;
    static constexpr quint8 kPrivateKeyBlob = 7;
    static constexpr quint8 kBlobVersion = 2;
    static constexpr quint32 kAlgRsaKeyExchange = 0xA400;
    static constexpr quint32 kAlgRc4 = 0x6801;
    static constexpr int kKeyPairBits = 384;
    static constexpr int kSessionKeyBytes = 16;
    static constexpr int kBlobBufferSize = 4096; // no blob may be larger
    // PUBLICKEYBLOB: 8-byte blob header, 12-byte RSAPUBKEY (magic, bit length, exponent), then
    // the modulus. SIMPLEBLOB: 8-byte blob header, the wrapping key's ALG_ID, then the session
    // key wrapped to the modulus size.
    static constexpr int kPublicKeyBlobHeaderSize = 20;
    static constexpr int kPublicKeyBitLengthAt = 12; // 32-bit modulus length in bits
    static constexpr int kSimpleBlobHeaderSize = 12;
    static constexpr int kPublicKeyBlobSize = kPublicKeyBlobHeaderSize + kKeyPairBits / 8; // 68
    static constexpr int kSimpleBlobSize = kSimpleBlobHeaderSize + kKeyPairBits / 8;       // 60
    // The size of the SIMPLEBLOB that answers a PUBLICKEYBLOB of the given size.
    static constexpr qsizetype simpleBlobSize(qsizetype publicKeyBlobSize)
    {
        return kSimpleBlobHeaderSize + (publicKeyBlobSize > kPublicKeyBlobHeaderSize
                                            ? publicKeyBlobSize - kPublicKeyBlobHeaderSize
                                            : 0);
    }
    static constexpr int kMinPeerBits = 384;
    static constexpr int kMaxPeerBits = 16384;

    CCrypt(); // never fails
    virtual ~CCrypt();
    CCrypt(const CCrypt&) = delete;
    CCrypt& operator=(const CCrypt&) = delete;

    // A fresh RSA-384 key-exchange pair with exponent 65537, replacing any earlier one.
    Status GenerateKeyPair();
    // The PUBLICKEYBLOB of the key pair (kPublicKeyBlobSize bytes).
    Result<CMemoryStream> ExportPublicKey() const;
    // The SIMPLEBLOB (kSimpleBlobSize bytes) of the session key wrapped for the peer's
    // PUBLICKEYBLOB. The RC4-128 key is made once per object; a failed import leaves it as it was.
    Result<CMemoryStream> ExportSessionKey(QByteArrayView peerPublicKeyBlob);
    // The plain bytes encrypted with the session key, key stream from byte 0 on each call.
    Result<CMemoryStream> Encrypt(QByteArrayView plain);
    // The cipher bytes decrypted with the session key unwrapped from the blob by the key pair.
    Result<CMemoryStream> Decrypt(QByteArrayView cipher, const CMemoryStream& sessionKeyBlob);

    // Streaming forms of the same bytes, so large payloads are en/decrypted while they travel.
    Result<Rc4Cipher> SessionCipher() const; // after ExportSessionKey
    Result<Rc4Cipher> ImportSessionKey(QByteArrayView sessionKeyBlob) const; // with the key pair

    bool HasKeyPair() const;
    bool HasSessionKey() const { return m_sessionKey.has_value(); }

    // Loads a PRIVATEKEYBLOB as the key pair (tests use the published vectors this way).
    Status ImportKeyPairForTesting(QByteArrayView privateKeyBlob);

    // "message\nCódigo do Erro: CODE", the code in upper-case hex without prefix or leading zeros.
    static QString errorText(const QString& message, quint32 code);

    // The user messages, one per failing step.
    static QString msgGenerateKeyPair();
    static QString msgExportPublicKey();
    static QString msgImportPeerKey();
    static QString msgGenerateSessionKey();
    static QString msgExportSessionKey();
    static QString msgEncrypt();
    static QString msgDecrypt();

private:
    struct KeyPair;

    // The 16 key bytes of a SIMPLEBLOB unwrapped with the key pair, or the error code.
    std::optional<std::array<quint8, 16>> unwrapSessionKey(QByteArrayView blob,
                                                           quint32* code) const;

    std::unique_ptr<KeyPair> m_keyPair;
    std::optional<std::array<quint8, 16>> m_sessionKey;
};
