#pragma once

#include "notes/NoteRecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// Reads a note record from bytes that arrive in pieces of any size and checks it as it goes, so
// that a bad record is refused as soon as it is bad: the record must end within `limit` bytes
// (a payload's announced length, a file's size), and a length that points past it is refused
// the moment it is read. The header, title and body are kept; an attachment's bytes are passed
// over and only its place in the record is noted, for whoever holds the bytes (a file, a
// buffer). Any split of the same bytes gives the same record or the same error.
class NoteStreamDecoder
{
public:
    enum class Step
    {
        Header,
        Title,
        Body,
        Name,   // an attachment's name, up to its NUL
        Length, // its 32-bit length
        Data,   // its bytes
        Done,
        Failed
    };

    // Where an attachment's bytes lie, counted from the first byte of the record.
    struct Span
    {
        QString name;
        qint64 offset = 0;
        quint32 length = 0;
    };

    explicit NoteStreamDecoder(qint64 limit);

    // Takes bytes until the record is done or refused; returns how many it took (the rest,
    // after the record, is not its business).
    qsizetype feed(QByteArrayView bytes);
    // How many bytes the current step still wants at most (Data: what the attachment still
    // has; 0 once done or refused).
    qint64 wanted() const;
    // In Data: passes over n bytes of the attachment (at most wanted()) without seeing them.
    void skip(qint64 n);

    Step step() const { return m_step; }
    bool isDone() const { return m_step == Step::Done; }
    bool hasFailed() const { return m_step == Step::Failed; }
    const QString& error() const { return m_error; }
    // Bytes of the record taken so far.
    qint64 position() const { return m_position; }
    // The memory the kept parts hold.
    qint64 heldBytes() const
    {
        return m_head.capacity() + m_text.capacity() + m_record.title.capacity() +
               m_record.body.capacity();
    }

    // The bytes of the kept parts that have arrived so far (what heldBytes() holds them in may
    // be larger).
    qint64 keptBytes() const
    {
        return m_head.size() + m_text.size() + m_record.title.size() + m_record.body.size();
    }

    // The record read so far, without its attachments; whole once done.
    const NoteRecord& record() const { return m_record; }
    const QList<Span>& attachments() const { return m_spans; }

private:
    void fail(const QString& message);
    void truncated(const char* what);
    void headerComplete();
    void titleComplete();
    void nextAttachmentOrDone();
    void startName();
    qint64 left() const { return m_limit - m_position; }

    qint64 m_limit;
    qint64 m_position = 0;
    Step m_step = Step::Header;
    QString m_error;
    NoteRecord m_record;
    QList<Span> m_spans;

    QByteArray m_head; // the header while it arrives
    QByteArray m_text; // the title, or the body, or a name, while it arrives
    qint64 m_want = 0; // bytes the current step still wants
    quint32 m_bodyLength = 0;
    int m_attachmentsLeft = 0;
    qint64 m_nameWindow = 0; // bytes in which this name's NUL must come
    char m_length[4] = {};
    int m_lengthHave = 0;
};
