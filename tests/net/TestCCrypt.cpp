/*
 * Tests CCrypt, which wraps a 16-byte RC4 session key with a receiver's RSA public key and
 * encrypts note bytes under it, against fixed vectors and against its own output. The receiver
 * imports or generates a key pair and exports a public blob. The sender wraps its session key for
 * that blob with ExportSessionKey() and encrypts with Encrypt(). The receiver passes the cipher
 * and the wrapped key to Decrypt() or ImportSessionKey(). Bad blobs come from editing vector
 * bytes, or, for padding faults, from wrapRaw(), which uses GMP directly. Each failure is checked
 * against its exact error text and code.
 */
#include "net/CCrypt.h"

#include "TestSupport.h"

#include <QFile>
#include <QtTest>

#include <gmp.h>

using namespace Qt::StringLiterals;

namespace {

// Reads from the capi folder under QUILLPOST_TEST_DATA. A missing file aborts the whole run with
// qFatal instead of failing a single test.
QByteArray vector(const char* name)
{
    QFile file(QStringLiteral(QUILLPOST_TEST_DATA "/capi/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test vector %s", name);
    return file.readAll();
}

QByteArray bytesOf(const Result<CMemoryStream>& r)
{
    // A failed Result gives an empty array, so comparisons fail visibly instead of dereferencing
    // an error.
    return r ? r->bytes() : QByteArray();
}

void putLe32(QByteArray& blob, int at, quint32 v)
{
    // Little-endian, lowest byte first: 16392 (0x4008) is written as 08 40 00 00.
    for (int i = 0; i < 4; ++i)
        blob[at + i] = char(v >> (8 * i));
}

// A SIMPLEBLOB whose RSA plain text is the given big-endian block, wrapped with the public key
// of a PUBLICKEYBLOB: lets the tests present padding that no honest sender makes.
QByteArray wrapRaw(const QByteArray& publicBlob, const QByteArray& block)
{
    const auto* p = reinterpret_cast<const uchar*>(publicBlob.constData());
    // The public blob is a 20-byte header followed by the modulus, so k is the modulus length: 68
    // − 20 = 48 bytes for the vector key.
    const int k = publicBlob.size() - 20;
    mpz_t n, e, m, c;
    mpz_inits(n, e, m, c, nullptr);
    // Order -1: the blob stores the modulus least significant byte first.
    mpz_import(n, size_t(k), -1, 1, 0, 0, p + 20);
    // The exponent is read little-endian from header bytes 16 to 18. Only those three bytes are
    // read, enough for 65537.
    mpz_set_ui(e, quint32(p[16]) | quint32(p[17]) << 8 | quint32(p[18]) << 16);
    // The block is taken big-endian, in the order the RSA plain text is laid out.
    mpz_import(m, size_t(block.size()), 1, 1, 0, 0, block.constData());
    // Raw RSA, c = m^e mod n, with no padding added, so the receiver unwraps exactly the block
    // given.
    mpz_powm(c, m, e, n);
    // The fixed 12-byte SIMPLEBLOB header that vectorsWrapForPublicKey also expects from real
    // session blobs.
    QByteArray out = QByteArray::fromHex("010200000168000000a40000");
    QByteArray wrapped(k, '\0');
    size_t written = 0;
    // Written least significant byte first into a zeroed k-byte buffer. A shorter cipher number
    // leaves zero high bytes at the end, and the blob stays 12 + 48 = 60 bytes.
    mpz_export(wrapped.data(), &written, -1, 1, 0, 0, c);
    mpz_clears(n, e, m, c, nullptr);
    return out + wrapped;
}

QByteArray goodBlock(const QByteArray& key)
{
    // Layout: 0x00, 0x02, 29 non-zero filler bytes, one zero separator, then the key. That is 2 +
    // 29 + 1 + 16 = 48 bytes, the length of the vector modulus.
    QByteArray block = QByteArray::fromHex("0002") + QByteArray(29, '\x5a') + QByteArray(1, '\0');
    return block + key;
}

} // namespace

class TestCCrypt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void errorTextFormat_data();
    void errorTextFormat();
    void vectorsDecrypt();
    void vectorsPublicBlobMatchesPrivate();
    void vectorsWrapForPublicKey();
    void ownRoundTrip();
    void blobLayout();
    void encryptLength_data();
    void encryptLength();
    void encryptRestartsKeyStream();
    void sessionKeyMadeOncePerObject();
    void streamingMatchesOneShot_data();
    void streamingMatchesOneShot();
    void badPeerBlob_data();
    void badPeerBlob();
    void badSessionBlob_data();
    void badSessionBlob();
    void craftedPadding_data();
    void craftedPadding();
    void operationsBeforeKeys();
    void privateBlobRejected();
};

void TestCCrypt::errorTextFormat_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("line");
    // Codes print in upper-case hex, with no leading zeros and no prefix: 0x57 becomes "57", and 0
    // becomes "0".
    QTest::newRow("bad keyset") << quint32(0x80090016) << u"Código do Erro: 80090016"_s;
    QTest::newRow("bad data") << quint32(CCrypt::NTE_BAD_DATA) << u"Código do Erro: 80090005"_s;
    QTest::newRow("small") << quint32(0x57) << u"Código do Erro: 57"_s;
    QTest::newRow("hex letters") << quint32(0xabcdef) << u"Código do Erro: ABCDEF"_s;
    QTest::newRow("zero") << quint32(0) << u"Código do Erro: 0"_s;
}

void TestCCrypt::errorTextFormat()
{
    QFETCH(quint32, code);
    QFETCH(QString, line);
    // errorText puts the operation's message, a newline, then the code line.
    const QString text = CCrypt::errorText(CCrypt::msgDecrypt(), code);
    QCOMPARE(text, u"Erro decriptografando conteúdo da nota\n"_s + line);
}

void TestCCrypt::vectorsDecrypt()
{
    CCrypt receiver;
    QVERIFY(receiver.ImportKeyPairForTesting(vector("privkey.blob")));
    const auto plain =
        receiver.Decrypt(vector("cipher.bin"), CMemoryStream::fromBytes(vector("session.blob")));
    QVERIFY2(plain.ok(), qPrintable(plain.error()));
    // RC4 keeps the length: 1000 bytes in, 1000 out.
    QCOMPARE(plain->GetLength(), 1000u);
    QCOMPARE(plain->bytes(), vector("plain.bin"));
}

void TestCCrypt::vectorsPublicBlobMatchesPrivate()
{
    CCrypt receiver;
    QVERIFY(receiver.ImportKeyPairForTesting(vector("privkey.blob")));
    // The public blob derived from the imported private key must equal the stored one byte for
    // byte.
    QCOMPARE(bytesOf(receiver.ExportPublicKey()), vector("pubkey.blob"));
}

void TestCCrypt::vectorsWrapForPublicKey()
{
    CCrypt sender;
    const auto blob = sender.ExportSessionKey(vector("pubkey.blob"));
    QVERIFY2(blob.ok(), qPrintable(blob.error()));
    // 60 = the 12-byte header plus 48 cipher bytes for the vector's modulus.
    QCOMPARE(blob->GetLength(), 60u);
    QCOMPARE(blob->bytes().left(12), QByteArray::fromHex("010200000168000000a40000"));

    const QByteArray plain = vector("plain.bin");
    const QByteArray cipher = bytesOf(sender.Encrypt(plain));
    QCOMPARE(cipher.size(), plain.size());
    // The sender encrypts with only a session key and no key pair of its own.
    QVERIFY(cipher != plain);

    CCrypt receiver;
    QVERIFY(receiver.ImportKeyPairForTesting(vector("privkey.blob")));
    QCOMPARE(bytesOf(receiver.Decrypt(cipher, *blob)), plain);
}

void TestCCrypt::ownRoundTrip()
{
    CCrypt receiver;
    QVERIFY(receiver.GenerateKeyPair());
    const auto publicBlob = receiver.ExportPublicKey();
    QVERIFY(publicBlob.ok());

    CCrypt sender;
    const auto sessionBlob = sender.ExportSessionKey(publicBlob->bytes());
    QVERIFY2(sessionBlob.ok(), qPrintable(sessionBlob.error()));
    const QByteArray plain = patternBytes(5000);
    const auto cipher = sender.Encrypt(plain);
    QVERIFY(cipher.ok());
    QCOMPARE(bytesOf(receiver.Decrypt(cipher->bytes(), *sessionBlob)), plain);

    // A fresh pair on every generation: the old public blob no longer unwraps.
    const QByteArray before = publicBlob->bytes();
    QVERIFY(receiver.GenerateKeyPair());
    QVERIFY(bytesOf(receiver.ExportPublicKey()) != before);
    // Generating again replaces the private key, so the old wrapped session key no longer unwraps.
    QVERIFY(!receiver.Decrypt(cipher->bytes(), *sessionBlob).ok());
}

void TestCCrypt::blobLayout()
{
    CCrypt receiver;
    QVERIFY(receiver.GenerateKeyPair());
    const QByteArray pub = bytesOf(receiver.ExportPublicKey());
    // A 20-byte header plus 48 modulus bytes.
    QCOMPARE(pub.size(), 68);
    // BLOBHEADER, "RSA1", 384 bits, exponent 65537.
    QCOMPARE(pub.left(20), QByteArray::fromHex("0602000000a40000525341318001000001000100"));
    QVERIFY(uchar(pub.at(67)) & 0x80); // a full 384-bit modulus, stored least significant first
    QVERIFY(uchar(pub.at(20)) & 0x01); // odd

    CCrypt sender;
    const QByteArray simple = bytesOf(sender.ExportSessionKey(pub));
    QCOMPARE(simple.size(), 60);
    QCOMPARE(simple.left(12), QByteArray::fromHex("010200000168000000a40000"));

    // The largest peer key accepted: its SIMPLEBLOB holds the whole 2048-byte cipher text.
    QByteArray big = QByteArray::fromHex("0602000000a40000525341310040000001000100");
    // 16384 bits gives 2048 modulus bytes of 0x01, so the modulus is odd and its top byte is
    // non-zero.
    big += QByteArray(16384 / 8, '\x01');
    CCrypt bigSender;
    const auto bigBlob = bigSender.ExportSessionKey(big);
    QVERIFY2(bigBlob.ok(), qPrintable(bigBlob.error()));
    // The wrapped key fills the whole modulus length: 12 + 2048 bytes.
    QCOMPARE(bigBlob->GetLength(), 12u + 2048u);
}

void TestCCrypt::encryptLength_data()
{
    QTest::addColumn<int>("n");
    // 0 covers empty input, and 65537 is one byte past 65536.
    for (int n : {0, 1, 47, 1000, 65537})
        QTest::addRow("%d", n) << n;
}

void TestCCrypt::encryptLength()
{
    QFETCH(int, n);
    CCrypt receiver;
    QVERIFY(receiver.ImportKeyPairForTesting(vector("privkey.blob")));
    CCrypt sender;
    const auto blob = sender.ExportSessionKey(vector("pubkey.blob"));
    QVERIFY(blob.ok());
    const QByteArray plain = patternBytes(n, n);
    const auto cipher = sender.Encrypt(plain);
    QVERIFY(cipher.ok());
    // The output length equals the input length for every size, 0 included.
    QCOMPARE(cipher->GetLength(), quint32(n));
    const auto back = receiver.Decrypt(cipher->bytes(), *blob);
    QVERIFY(back.ok());
    QCOMPARE(back->GetLength(), quint32(n));
    QCOMPARE(back->bytes(), plain);
}

void TestCCrypt::encryptRestartsKeyStream()
{
    CCrypt sender;
    QVERIFY(sender.ExportSessionKey(vector("pubkey.blob")).ok());
    const QByteArray plain = patternBytes(300);
    const QByteArray first = bytesOf(sender.Encrypt(plain));
    // Each Encrypt call starts the RC4 stream again from the session key instead of going on where
    // the last call stopped, so the same input gives the same output.
    QCOMPARE(bytesOf(sender.Encrypt(plain)), first);
    // The first bytes of a longer text use the same key stream.
    QCOMPARE(bytesOf(sender.Encrypt(plain + patternBytes(50, 9))).left(300), first);
}

void TestCCrypt::sessionKeyMadeOncePerObject()
{
    CCrypt sender;
    const auto a = sender.ExportSessionKey(vector("pubkey.blob"));
    const auto b = sender.ExportSessionKey(vector("pubkey.blob"));
    QVERIFY(a.ok() && b.ok());
    QVERIFY(a->bytes() != b->bytes()); // random padding differs ...
    CCrypt receiver;
    QVERIFY(receiver.ImportKeyPairForTesting(vector("privkey.blob")));
    const QByteArray cipher = bytesOf(sender.Encrypt(patternBytes(64)));
    QCOMPARE(bytesOf(receiver.Decrypt(cipher, *a)), patternBytes(64)); // ... the key does not
    QCOMPARE(bytesOf(receiver.Decrypt(cipher, *b)), patternBytes(64));

    // Each object has its own key.
    CCrypt other;
    QVERIFY(other.ExportSessionKey(vector("pubkey.blob")).ok());
    // A different object has a different key, so the same plain text gives a different cipher
    // text.
    QVERIFY(bytesOf(other.Encrypt(patternBytes(64))) != cipher);
}

void TestCCrypt::streamingMatchesOneShot_data()
{
    QTest::addColumn<int>("chunk");
    // 1 and 7 split the text unevenly. 100000 is more than the 20000 bytes, so the whole text goes
    // through in one call.
    QTest::newRow("1") << 1;
    QTest::newRow("7") << 7;
    QTest::newRow("4096") << 4096;
    QTest::newRow("whole") << 100000;
}

void TestCCrypt::streamingMatchesOneShot()
{
    QFETCH(int, chunk);
    const QByteArray plain = patternBytes(20000, 3);
    CCrypt sender;
    const auto blob = sender.ExportSessionKey(vector("pubkey.blob"));
    QVERIFY(blob.ok());
    const QByteArray oneShot = bytesOf(sender.Encrypt(plain));

    // SessionCipher hands out a cipher positioned at the start of the session key stream.
    auto enc = sender.SessionCipher();
    QVERIFY(enc.ok());
    QByteArray streamed = plain;
    for (qsizetype at = 0; at < streamed.size(); at += chunk)
        enc.value().apply(streamed.data() + at, std::min<qsizetype>(chunk, streamed.size() - at));
    QCOMPARE(streamed, oneShot);

    CCrypt receiver;
    QVERIFY(receiver.ImportKeyPairForTesting(vector("privkey.blob")));
    auto dec = receiver.ImportSessionKey(blob->bytes());
    QVERIFY(dec.ok());
    // Copied before any bytes are processed, so it still starts at the beginning of the stream
    // after dec has moved on.
    Rc4Cipher copy = dec.value(); // copies carry the key stream position independently
    for (qsizetype at = 0; at < streamed.size(); at += chunk)
        dec.value().apply(streamed.data() + at, std::min<qsizetype>(chunk, streamed.size() - at));
    QCOMPARE(streamed, plain);
    // From one buffer into another, the input left as it was.
    QByteArray again(oneShot.size(), '\0');
    for (qsizetype at = 0; at < again.size(); at += chunk)
        copy.apply(oneShot.constData() + at, again.data() + at,
                   std::min<qsizetype>(chunk, again.size() - at));
    QCOMPARE(again, plain);
    // Streaming through SessionCipher did not disturb the object's own Encrypt.
    QCOMPARE(oneShot, bytesOf(sender.Encrypt(plain)));

    // And the vectors, streamed.
    auto vec = receiver.ImportSessionKey(vector("session.blob"));
    QVERIFY(vec.ok());
    QByteArray cipher = vector("cipher.bin");
    for (qsizetype at = 0; at < cipher.size(); at += chunk)
        vec.value().apply(cipher.data() + at, std::min<qsizetype>(chunk, cipher.size() - at));
    QCOMPARE(cipher, vector("plain.bin"));
}

void TestCCrypt::badPeerBlob_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<quint32>("code");
    const QByteArray good = vector("pubkey.blob");
    // Copies the good public blob with one 32-bit header field replaced. Offsets 4, 8, 12 and 16
    // hold the algorithm, magic, bit length and exponent.
    const auto edited = [&good](int at, quint32 v) {
        QByteArray b = good;
        putLe32(b, at, v);
        return b;
    };
    QTest::newRow("empty") << QByteArray() << quint32(CCrypt::NTE_BAD_DATA);
    // 19 bytes is shorter than the 20-byte header, so bad data. 67 bytes is one short of what 384
    // bits need, so a length error.
    QTest::newRow("header only") << good.left(19) << quint32(CCrypt::NTE_BAD_DATA);
    QTest::newRow("truncated") << good.left(67) << quint32(CCrypt::NTE_BAD_LEN);
    QTest::newRow("trailing byte") << good + 'x' << quint32(CCrypt::NTE_BAD_LEN);
    QByteArray b = good;
    // The first byte is the blob type.
    b[0] = 7;
    QTest::newRow("private type") << b << quint32(CCrypt::NTE_BAD_TYPE);
    b = good;
    b[1] = 1;
    QTest::newRow("version 1") << b << quint32(CCrypt::NTE_BAD_VER);
    b = good;
    b[2] = 1;
    QTest::newRow("reserved") << b << quint32(CCrypt::NTE_BAD_DATA);
    QTest::newRow("signature alg") << edited(4, 0x2400) << quint32(CCrypt::NTE_BAD_ALGID);
    QTest::newRow("magic RSA2") << edited(8, 0x32415352) << quint32(CCrypt::NTE_BAD_DATA);
    QTest::newRow("bits 0") << edited(12, 0) << quint32(CCrypt::NTE_BAD_DATA);
    QTest::newRow("bits 256") << edited(12, 256) << quint32(CCrypt::NTE_BAD_DATA);
    // 385 bits is not a whole number of bytes and is expected as bad data. 392 bits is 49 bytes,
    // whole but one more than the 48 present, so a length error.
    QTest::newRow("bits 385") << edited(12, 385) << quint32(CCrypt::NTE_BAD_DATA);
    QTest::newRow("bits 392") << edited(12, 392) << quint32(CCrypt::NTE_BAD_LEN);
    QTest::newRow("bits huge") << edited(12, 0x7fffffff) << quint32(CCrypt::NTE_BAD_DATA);
    // An exponent of 1 or an even exponent is refused as bad data.
    QTest::newRow("exponent 1") << edited(16, 1) << quint32(CCrypt::NTE_BAD_DATA);
    QTest::newRow("exponent even") << edited(16, 65536) << quint32(CCrypt::NTE_BAD_DATA);
    b = good;
    // Clearing bit 0 of the lowest modulus byte makes the modulus even.
    b[20] = char(b[20] & 0xfe);
    QTest::newRow("modulus even") << b << quint32(CCrypt::NTE_BAD_DATA);
    b = good;
    // Zeroing the top byte leaves a modulus shorter than its stated bit length.
    b[67] = 0;
    QTest::newRow("modulus short") << b << quint32(CCrypt::NTE_BAD_DATA);
    // A well-formed blob of the largest accepted size still fits the 4096-byte buffer, one
    // larger does not pass.
    QByteArray big = QByteArray::fromHex("0602000000a40000525341310000000001000100");
    // 16392 bits is 2049 modulus bytes, one more than blobLayout's largest accepted key. The blob
    // is 20 + 2049 = 2069 bytes.
    putLe32(big, 12, 16392);
    big += QByteArray(16392 / 8, '\x01');
    QTest::newRow("bits 16392") << big << quint32(CCrypt::NTE_BAD_DATA);
}

void TestCCrypt::badPeerBlob()
{
    QFETCH(QByteArray, blob);
    QFETCH(quint32, code);

    // A fresh object gets no session key from a failed import.
    CCrypt fresh;
    const auto r = fresh.ExportSessionKey(blob);
    QVERIFY(!r.ok());
    QCOMPARE(r.error(), CCrypt::errorText(CCrypt::msgImportPeerKey(), code));
    // A failed import must leave no half-imported key behind.
    QVERIFY(!fresh.HasSessionKey());

    // One that has a key keeps it.
    CCrypt sender;
    QVERIFY(sender.ExportSessionKey(vector("pubkey.blob")).ok());
    const QByteArray before = bytesOf(sender.Encrypt(patternBytes(100)));
    QVERIFY(!sender.ExportSessionKey(blob).ok());
    // The same cipher text as before shows that the old key survived the failed import.
    QCOMPARE(bytesOf(sender.Encrypt(patternBytes(100))), before);
}

void TestCCrypt::badSessionBlob_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<quint32>("code");
    const QByteArray good = vector("session.blob");
    QTest::newRow("empty (payload before key)") << QByteArray() << quint32(CCrypt::NTE_BAD_DATA);
    // 11 bytes is shorter than the 12-byte header. 59 is one short of the full 60.
    QTest::newRow("header only") << good.left(11) << quint32(CCrypt::NTE_BAD_DATA);
    QTest::newRow("truncated") << good.left(59) << quint32(CCrypt::NTE_BAD_LEN);
    QTest::newRow("trailing byte") << good + '\0' << quint32(CCrypt::NTE_BAD_LEN);
    QByteArray b = good;
    b[0] = 6;
    QTest::newRow("public key type") << b << quint32(CCrypt::NTE_BAD_TYPE);
    b = good;
    b[1] = 3;
    QTest::newRow("version 3") << b << quint32(CCrypt::NTE_BAD_VER);
    b = good;
    // Offset 4 holds the session key's algorithm, and offset 8 the wrapping algorithm.
    putLe32(b, 4, 0x6602); // RC2
    QTest::newRow("key alg RC2") << b << quint32(CCrypt::NTE_BAD_ALGID);
    b = good;
    putLe32(b, 8, 0x2400);
    QTest::newRow("wrapping alg") << b << quint32(CCrypt::NTE_BAD_ALGID);
    b = good;
    // Flipping one bit of the RSA cipher text garbles the whole unwrapped block, so the padding
    // check fails with bad data.
    b[30] = char(b[30] ^ 0x40);
    QTest::newRow("cipher text corrupted") << b << quint32(CCrypt::NTE_BAD_DATA);
    b = good;
    // 48 bytes of 0xff make a number at least as large as the modulus, which RSA encryption cannot
    // produce.
    b.replace(12, 48, QByteArray(48, '\xff'));
    QTest::newRow("above modulus") << b << quint32(CCrypt::NTE_BAD_DATA);
    // A public key blob offered as a session blob fails on its type byte.
    QTest::newRow("public blob") << vector("pubkey.blob") << quint32(CCrypt::NTE_BAD_TYPE);
}

void TestCCrypt::badSessionBlob()
{
    QFETCH(QByteArray, blob);
    QFETCH(quint32, code);
    CCrypt receiver;
    QVERIFY(receiver.ImportKeyPairForTesting(vector("privkey.blob")));
    const QString expected = CCrypt::errorText(CCrypt::msgDecrypt(), code);

    // Both entry points must fail with the same decrypt message.
    const auto r = receiver.Decrypt(vector("cipher.bin"), CMemoryStream::fromBytes(blob));
    QVERIFY(!r.ok());
    QCOMPARE(r.error(), expected);
    const auto s = receiver.ImportSessionKey(blob);
    QVERIFY(!s.ok());
    QCOMPARE(s.error(), expected);

    // The receiver goes on serving good blobs.
    QCOMPARE(bytesOf(receiver.Decrypt(vector("cipher.bin"),
                                      CMemoryStream::fromBytes(vector("session.blob")))),
             vector("plain.bin"));
}

void TestCCrypt::craftedPadding_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<bool>("valid");
    const QByteArray key = patternBytes(16, 5);
    QTest::newRow("well formed") << goodBlock(key) << true;
    QByteArray b = goodBlock(key);
    b[0] = 1;
    QTest::newRow("first byte not 0") << b << false;
    b = goodBlock(key);
    b[1] = 1;
    QTest::newRow("block type 1") << b << false;
    b = goodBlock(key);
    b[10] = 0;
    // A zero at index 10 ends the filler early. The separator is taken there, and the key would be
    // bytes 11 to 47, 37 bytes instead of 16.
    QTest::newRow("zero in padding (key too long)") << b << false;
    b = goodBlock(key);
    b[31] = 0x33;
    // Overwriting the separator leaves no zero after the filler.
    QTest::newRow("no separator") << b << false;
    b = goodBlock(key);
    b[30] = 0;
    // A separator at index 30 gives a key of bytes 31 to 47, 17 bytes.
    QTest::newRow("key of 17 bytes") << b << false;
    b = goodBlock(key);
    b[31] = 1;
    // Byte 31 is made non-zero and the separator moves to 32, so the key is bytes 33 to 47, 15
    // bytes.
    b[32] = 0;
    QTest::newRow("key of 15 bytes") << b << false;
    // 2 + 5 + 1 + 40 = 48 bytes: only 5 filler bytes before the separator, and a 40-byte key after
    // it.
    b = QByteArray::fromHex("0002") + QByteArray(5, '\x11') + QByteArray(1, '\0') +
        QByteArray(40, '\x22');
    QTest::newRow("short padding") << b << false;
}

void TestCCrypt::craftedPadding()
{
    QFETCH(QByteArray, block);
    QFETCH(bool, valid);
    // Every block must be 48 bytes, the modulus length, so that wrapRaw yields a full blob.
    QCOMPARE(block.size(), 48);
    CCrypt receiver;
    QVERIFY(receiver.ImportKeyPairForTesting(vector("privkey.blob")));
    const QByteArray blob = wrapRaw(vector("pubkey.blob"), block);
    const QByteArray plain = patternBytes(40, 2);

    auto cipher = receiver.ImportSessionKey(blob);
    QCOMPARE(cipher.ok(), valid);
    if (valid) {
        // The last 16 bytes are the RC4 key in their natural order.
        std::array<quint8, 16> key{};
        std::memcpy(key.data(), block.constData() + 32, 16);
        // A separate RC4 built from the expected key encrypts the plain text. Decrypt must undo it
        // with the key it unwrapped, which proves the key order.
        Rc4Cipher reference(key);
        QByteArray expected = plain;
        reference.apply(expected.data(), expected.size());
        QCOMPARE(bytesOf(receiver.Decrypt(expected, CMemoryStream::fromBytes(blob))), plain);
    } else {
        // Every padding fault shows up as the same bad-data code.
        QCOMPARE(cipher.error(), CCrypt::errorText(CCrypt::msgDecrypt(), CCrypt::NTE_BAD_DATA));
    }
}

void TestCCrypt::operationsBeforeKeys()
{
    CCrypt empty;
    QVERIFY(!empty.HasKeyPair());
    QVERIFY(!empty.HasSessionKey());

    auto pub = empty.ExportPublicKey();
    // Without a key pair, exporting and decrypting report NTE_NO_KEY. Encrypting without a session
    // key reports NTE_BAD_KEY.
    QCOMPARE(pub.error(), CCrypt::errorText(CCrypt::msgExportPublicKey(), CCrypt::NTE_NO_KEY));
    auto enc = empty.Encrypt("abc");
    QCOMPARE(enc.error(), CCrypt::errorText(CCrypt::msgEncrypt(), CCrypt::NTE_BAD_KEY));
    QVERIFY(!empty.SessionCipher().ok());
    auto dec =
        empty.Decrypt(vector("cipher.bin"), CMemoryStream::fromBytes(vector("session.blob")));
    QCOMPARE(dec.error(), CCrypt::errorText(CCrypt::msgDecrypt(), CCrypt::NTE_NO_KEY));

    // The sending side never needs a key pair of its own.
    QVERIFY(empty.ExportSessionKey(vector("pubkey.blob")).ok());
    QVERIFY(!empty.HasKeyPair());
    QVERIFY(empty.Encrypt("abc").ok());
}

void TestCCrypt::privateBlobRejected()
{
    CCrypt receiver;
    // A public blob lacks the private parts and is refused.
    QVERIFY(!receiver.ImportKeyPairForTesting(vector("pubkey.blob")));
    QByteArray broken = vector("privkey.blob");
    broken[70] = char(broken[70] ^ 1); // p no longer divides n
    QVERIFY(!receiver.ImportKeyPairForTesting(broken));
    // A truncated private blob is refused, and none of the three attempts leaves a key pair
    // behind.
    QVERIFY(!receiver.ImportKeyPairForTesting(vector("privkey.blob").left(200)));
    QVERIFY(!receiver.HasKeyPair());
}

QTEST_GUILESS_MAIN(TestCCrypt)
#include "TestCCrypt.moc"
