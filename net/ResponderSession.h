#pragma once

#include "net/CCrypt.h"
#include "net/ReceiveBudget.h"
#include "notes/NoteRecord.h"
#include "notes/NoteStreamDecoder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class PendingFile;
}
class DiskReservation;

// The responder's side of one note transfer connection, as a state machine over the bytes that
// arrive. It knows no socket: the connection feeds it bytes, sends what it answers, and acts on
// the events it reports. Each connection tracks its own step, so after the key exchange the next
// four bytes are the payload length whatever they spell, and a request can arrive in any split.
class ResponderSession
{
public:
    enum class State
    {
        Request,    // waiting for "id  ", "puk" (or, before any key, a refused payload)
        Name,       // after "id  ": the sender's host name is whatever arrives next
        SessionKey, // after "puk": the wrapped session key
        Length,     // after the key exchange: four bytes of cipher length
        Payload,    // the cipher text, decrypted as it arrives
        Closed,     // nothing more is read; the connection is to be closed
    };

    struct Event
    {
        enum Kind
        {
            Identified,
            NoteReceived,
            Failed
        } kind;
        QByteArray name; // Identified: the sender's host name (Windows-1252)
        // NoteReceived: the note, its large attachments as ranges of its file, and the file,
        // written whole but not yet flushed to the disk or named.
        NoteRecord note;
        std::shared_ptr<platform::PendingFile> file;
        QString caption; // Failed: what the user is to see
        QString message;
    };

    // The limits a connection shares with the others.
    enum class Shared
    {
        Memory, // the budget for what is kept in memory
        Disk,   // the disk reservation
    };

    struct Limits
    {
        quint32 maxPayloadBytes = 0x80000000u;
        int maxRequests = 8; // a real sender makes two
        // The memory the kept parts (title and body) of all connections may hold; none when
        // null.
        ReceiveBudget* budget = nullptr;
        // Where a note is written as it arrives: the notes folder, so that it takes its name
        // there by a rename.
        QString folder = QDir::tempPath();
        // The disk space the folder has for notes on their way in; unchecked when null.
        DiskReservation* disk = nullptr;
        // Asked when a shared limit has no room for `bytes` more: true once room was made (by
        // turning away connections that hold it), false when none can be made.
        std::function<bool(Shared limit, qint64 bytes)> makeRoom;
    };

    // crypt holds the run's key pair; publicKeyBlob is its export; hostName is the answer to an
    // identification (without the 0 byte). peerLabel names the sender in messages.
    ResponderSession(const CCrypt& crypt, QByteArray publicKeyBlob, QByteArray hostName,
                     const QString& peerLabel, Limits limits);
    ~ResponderSession(); // gives back what it took from the budget
    ResponderSession(const ResponderSession&) = delete;
    ResponderSession& operator=(const ResponderSession&) = delete;

    // Bytes as they arrive, in any split.
    void receive(QByteArrayView bytes);
    // The wait for the sender's host name ended with nothing: the name is empty.
    void nameWaitExpired();
    // The sender closed its side.
    void endOfStream();
    // The sender went silent for too long.
    void timedOut();
    // The step took longer than it may, however the bytes trickled in.
    void deadlinePassed();
    // The payload arrives slower than it must: `arrived` bytes in the last `windowMs`.
    void tooSlow(qint64 arrived, qint64 windowMs, qint64 bytesPerSecond);
    // Turned away so that another connection may have what it holds; why, in the user's words.
    void evict(const QString& why);
    // A note is on its way: the sender asked for the key, so whatever ends the connection now
    // loses a note, and is told.
    bool noteUnderWay() const;
    // What the connection holds of the shared limits: the memory budget, and the disk (what
    // its note reserved and what it has written).
    qint64 memoryHeld() const { return m_charged; }
    qint64 diskHeld() const { return m_reserved + m_written; }
    // Payload bytes arrived so far.
    qint64 payloadReceived() const { return m_payloadReceived; }
    // The cipher length announced, once the payload has begun.
    quint32 payloadLength() const { return m_payloadLength; }
    // The memory the note's buffers hold now.
    qsizetype bufferedBytes() const;

    State state() const { return m_state; }
    bool isClosed() const { return m_state == State::Closed; }
    // Closed because the sender ended the connection with no note under way: nothing was
    // refused, so the connection may close in order.
    bool endedBySender() const { return m_endedBySender; }
    QByteArray takeOutput();
    std::vector<Event> takeEvents();

    // The SIMPLEBLOB size for a key pair whose PUBLICKEYBLOB has this size.
    static qsizetype sessionBlobSize(qsizetype publicKeyBlobSize);

private:
    void process();
    bool processRequest();
    void takeLateName();
    void identify(QByteArrayView name);
    void beginPayload();
    void acceptPayloadBytes(QByteArrayView bytes);
    bool chargeKeptBytes();
    void finishPayload();
    void refuse(const QString& why);
    void stalledBeforePayload();
    void fail(const QString& caption, const QString& message);
    void close();
    void releaseBudget();

    const CCrypt& m_crypt;
    QByteArray m_publicKeyBlob;
    QByteArray m_hostName;
    QString m_peer;
    Limits m_limits;

    State m_state = State::Request;
    QByteArray m_pending; // bytes received and not yet taken by a step
    QByteArray m_output;
    std::vector<Event> m_events;
    int m_requests = 0;
    bool m_endedBySender = false;
    // The wait for the name ended with nothing: bytes that are no request and come before any
    // key (so cannot be a payload) are the name, late.
    bool m_nameMayFollow = false;
    QByteArray m_lateName;
    qint64 m_charged = 0;    // taken from the budget
    bool m_noteDone = false; // the note left with its event; it is held until the session goes

    // The payload is decrypted as it arrives, checked by the decoder and written to the note's
    // file; only the title and body are kept in memory.
    std::optional<Rc4Cipher> m_cipher;
    quint32 m_payloadLength = 0;
    qint64 m_payloadReceived = 0;
    std::optional<NoteStreamDecoder> m_decoder;
    std::unique_ptr<platform::PendingFile> m_file;
    QByteArray m_plain;    // reused: the bytes just decrypted
    qint64 m_reserved = 0; // disk space held for the note and not yet written
    qint64 m_written = 0;  // bytes of the note in its file
};
