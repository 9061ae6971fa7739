/*
 * Reads files into attachments on Qt's global thread pool, one batch at a time. read queues a
 * batch, and startNext begins it whenever no batch runs, working out the room left from the note's
 * current size. The worker reads each file with readFile, shrinking that room as it goes, then
 * posts the outcomes to the application object's thread. There finished calls done, emits settled
 * and starts the next batch. Each batch has its own shared atomic stop flag, which cancel and the
 * destructor set; finished ignores any id that is no longer running.
 */
#include "notes/AttachmentReader.h"

#include "notes/NoteCodec.h"
#include "platform/LargeBuffer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QThreadPool>

#include <mutex>
#include <new>

namespace {

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(AttachmentReader)
};

// Files are read in pieces of 1 MiB: the stop flag is checked between pieces, and a file of at
// least one piece gets the large-buffer advice.
constexpr qint64 kPiece = qint64(1) << 20;

std::mutex g_hookMutex;
std::function<void(const QString&)> g_fileHook;

// The hook is copied under the mutex and called after the lock is released, so a hook that calls
// setFileHook does not deadlock.
void runFileHook(const QString& path)
{
    std::function<void(const QString&)> hook;
    {
        const std::lock_guard lock(g_hookMutex);
        hook = g_fileHook;
    }
    if (hook)
        hook(path);
}

Error unreadable(const QString& path, const QString& why)
{
    return Error{Text::tr("Não foi possível ler o arquivo %1: %2").arg(path, why)};
}

} // namespace

AttachmentReader::AttachmentReader(QObject* parent) : QObject(parent) {}

AttachmentReader::~AttachmentReader()
{
    // The worker sees the flag and posts nothing more; anything it had already posted finds the
    // QPointer guard empty.
    if (m_stop)
        m_stop->store(true);
}

void AttachmentReader::setFileHook(std::function<void(const QString& path)> hook)
{
    const std::lock_guard lock(g_hookMutex);
    g_fileHook = std::move(hook);
}

QString AttachmentReader::nameOf(const QString& path)
{
    // lastIndexOf gives -1 when there is no separator, so mid(0) returns the whole path;
    // "C:\a/b\c.txt" gives "c.txt".
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

qint64 AttachmentReader::recordOverhead(const QString& name)
{
    // The name with its NUL, then the 32-bit length.
    return NoteCodec::attachmentName(CMemoryStream::fromBytes({}, name)).size() + 1 + 4;
}

QString AttachmentReader::tooLargeText(const QString& path)
{
    return Text::tr("O arquivo %1 não cabe numa nota: uma nota com seus anexos tem no máximo %2 "
                    "bytes.")
        .arg(path, QLocale().toString(kMaxNoteBytes));
}

Result<CMemoryStream> AttachmentReader::readFile(const QString& path, qint64 room,
                                                 const std::atomic<bool>& stop)
{
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return unreadable(path, info.isDir() ? Text::tr("é uma pasta") : file.errorString());
    const QString name = nameOf(path);
    // Refused before anything is read: a file too large for the note never fills the memory.
    const qint64 limit = room - recordOverhead(name);
    const qint64 size = file.size();
    if (size > limit)
        return Error{tooLargeText(path)};
    try {
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        if (size >= kPiece)
            platform::adviseLargeBuffer(bytes.data(), bytes.size());
        qint64 got = 0;
        while (got < size) {
            if (stop.load())
                return Error{QString()};
            const qint64 n = file.read(bytes.data() + got, std::min(kPiece, size - got));
            if (n < 0)
                return unreadable(path, file.errorString());
            if (n == 0)
                break; // it shrank meanwhile: what it holds now is the attachment
            got += n;
        }
        bytes.truncate(qsizetype(got));
        // It grew meanwhile: read on to its end, as long as the note can take it.
        for (;;) {
            if (stop.load())
                return Error{QString()};
            const QByteArray piece = file.read(kPiece);
            if (file.error() != QFileDevice::NoError)
                return unreadable(path, file.errorString());
            if (piece.isEmpty())
                break;
            if (bytes.size() + piece.size() > limit)
                return Error{tooLargeText(path)};
            bytes += piece;
        }
        return CMemoryStream::fromBytes(bytes, name);
    } catch (const std::bad_alloc&) {
        // Reached when allocating the buffer or appending a piece throws.
        return unreadable(path, Text::tr("falta memória"));
    }
}

quint64 AttachmentReader::read(const QStringList& files, NoteSize noteSize, Done done)
{
    // Numbers start at 1, so a settled-through value of 0 means no batch is settled.
    const quint64 id = ++m_lastBatch;
    m_queue.push_back({id, files, std::move(noteSize), std::move(done)});
    startNext();
    return id;
}

void AttachmentReader::cancel()
{
    if (m_stop)
        m_stop->store(true);
    m_stop.reset();
    // Clearing m_running makes a late finished for the stopped batch return without calling its
    // done.
    m_running.reset();
    m_runningDone = {};
    m_queue.clear();
    // settled is emitted once for everything up to the last batch, and not at all when every batch
    // was already settled.
    if (m_settledThrough == m_lastBatch)
        return;
    m_settledThrough = m_lastBatch;
    Q_EMIT settled(m_settledThrough);
}

void AttachmentReader::startNext()
{
    if (m_running || m_queue.empty())
        return;
    Batch batch = std::move(m_queue.front());
    m_queue.pop_front();
    m_running = batch.id;
    m_runningDone = std::move(batch.done);
    m_stop = std::make_shared<std::atomic<bool>>(false);
    // The room left by the batches before it, which are in the note by now.
    const qint64 room = kMaxNoteBytes - (batch.noteSize ? batch.noteSize() : 0);
    QThreadPool::globalInstance()->start(
        [files = batch.files, room, id = batch.id, stop = m_stop, guard = QPointer(this)] {
            QList<File> outcomes;
            qint64 left = room;
            for (const QString& path : files) {
                if (stop->load())
                    return;
                runFileHook(path);
                Result<CMemoryStream> read = readFile(path, left, *stop);
                if (stop->load())
                    return;
                if (read) {
                    // A failed file takes no room; a read one takes its record overhead plus its
                    // length.
                    left -= recordOverhead(read->GetName()) + read->GetLength();
                    outcomes.append({path, std::move(read).value(), QString()});
                } else {
                    outcomes.append({path, std::nullopt, read.error()});
                }
            }
            // Back on the reader's thread, where the guard is looked at before use.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, id, outcomes] {
                    if (guard)
                        guard->finished(id, outcomes);
                },
                Qt::QueuedConnection);
        });
}

void AttachmentReader::finished(quint64 id, const QList<File>& files)
{
    if (m_running != id)
        return; // cancelled meanwhile
    // The members are cleared and settled is advanced before done runs, so done sees its batch as
    // settled and may queue a new batch or cancel. self tells whether done destroyed the reader.
    const Done done = std::exchange(m_runningDone, {});
    m_running.reset();
    m_stop.reset();
    m_settledThrough = id;
    const QPointer<AttachmentReader> self(this);
    if (done)
        done(files);
    if (!self)
        return;
    Q_EMIT settled(m_settledThrough);
    startNext();
}
