#pragma once

// Shared by the note transfer tests: an isolated settings file and data folder, raw loopback
// peers driven without blocking the event loop, and notes with attachments.

#include "net/CCrypt.h"
#include "notes/NoteRecord.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include "TestSupport.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>

using namespace Qt::StringLiterals;

// A private settings file, with the program folder at the top of the temporary folder, so that
// the contact file is path() + "/contatos.lst".
class IsolatedEnvironment : public TempEnvironment
{
public:
    IsolatedEnvironment() { platform::setProgramFolderOverride(path()); }
    void setDword(const QString& name, quint32 value)
    {
        platform::Settings settings;
        QVERIFY(settings.setDword(name, value));
    }
};

inline QByteArray randomBytes(qsizetype n, quint32 seed)
{
    QByteArray bytes(n, Qt::Uninitialized);
    QRandomGenerator rng(seed);
    for (qsizetype i = 0; i < n; ++i)
        bytes[i] = char(rng.generate() & 0xFF);
    return bytes;
}

inline NoteRecord makeNote(const QString& title, const QList<QPair<QString, QByteArray>>& files)
{
    NoteRecord note;
    note.windowRect = {10, 20, 300, 210};
    note.backColor = 0x80FFFF;
    note.titleColorBegin = 0x123456;
    note.titleColorEnd = 0x654321;
    note.noteTime = 1'700'000'000;
    note.topMost = true;
    note.setTitleText(title);
    note.body = QByteArrayLiteral("{\\rtf1\\ansi hello}");
    for (const auto& [name, data] : files)
        note.attachments.append(CMemoryStream::fromBytes(data, name));
    return note;
}

// Everything but the sender address, which each transfer sets.
inline bool sameNoteContent(const NoteRecord& a, const NoteRecord& b)
{
    if (!(a.windowRect == b.windowRect) || a.backColor != b.backColor ||
        a.titleColorBegin != b.titleColorBegin || a.titleColorEnd != b.titleColorEnd ||
        a.noteTime != b.noteTime || a.topMost != b.topMost || a.title != b.title ||
        a.body != b.body || a.attachments.size() != b.attachments.size())
        return false;
    for (qsizetype i = 0; i < a.attachments.size(); ++i) {
        if (a.attachments[i].GetName() != b.attachments[i].GetName() ||
            a.attachments[i].bytes() != b.attachments[i].bytes())
            return false;
    }
    return true;
}

// A raw peer on a loopback address, waited on through the event loop so that a responder in
// the same thread keeps running.
class RawPeer
{
public:
    RawPeer(const QHostAddress& local, const QHostAddress& remote, quint16 port)
    {
        m_socket = std::make_unique<QTcpSocket>();
        if (!local.isNull())
            m_socket->bind(local, 0);
        m_socket->connectToHost(remote, port);
    }
    QTcpSocket& socket() { return *m_socket; }
    bool connected(int timeoutMs = 5000)
    {
        return QTest::qWaitFor(
            [this] { return m_socket->state() == QAbstractSocket::ConnectedState; }, timeoutMs);
    }
    void send(const QByteArray& bytes)
    {
        m_socket->write(bytes);
        m_socket->flush();
    }
    // Exactly n bytes, or what came before the time-out.
    QByteArray read(qsizetype n, int timeoutMs = 5000)
    {
        (void)QTest::qWaitFor([&] { return m_socket->bytesAvailable() >= n; }, timeoutMs);
        return m_socket->read(n);
    }
    QByteArray readUntilNul(int timeoutMs = 5000)
    {
        (void)QTest::qWaitFor([&] { return m_socket->peek(4096).contains('\0'); }, timeoutMs);
        const qsizetype nul = m_socket->peek(4096).indexOf('\0');
        return nul < 0 ? QByteArray() : m_socket->read(nul + 1);
    }
    // true when the responder closed the connection within the time.
    bool closedByPeer(int timeoutMs = 5000)
    {
        return QTest::qWaitFor(
            [this] {
                m_socket->readAll();
                return m_socket->state() == QAbstractSocket::UnconnectedState;
            },
            timeoutMs);
    }

private:
    std::unique_ptr<QTcpSocket> m_socket;
};

// The sender's half of the key exchange over a raw peer; returns the sender's session or null.
inline std::unique_ptr<CCrypt> exchangeKeys(RawPeer& peer, QByteArray* answer = nullptr)
{
    peer.send("puk");
    const QByteArray publicKey = peer.read(68);
    if (publicKey.size() != 68)
        return nullptr;
    auto crypt = std::make_unique<CCrypt>();
    Result<CMemoryStream> blob = crypt->ExportSessionKey(publicKey);
    if (!blob)
        return nullptr;
    peer.send(blob->bytes());
    const QByteArray one = peer.read(1);
    if (answer)
        *answer = one;
    return one == "1" ? std::move(crypt) : nullptr;
}

inline QByteArray lengthBytes(quint32 n)
{
    QByteArray b(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(n, b.data());
    return b;
}
