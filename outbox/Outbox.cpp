/*
 * Keeps undelivered notes in a folder as a pair of files per random eight-hex-digit id: the note,
 * saved through NoteStore, and a small JSON record of recipient, attempts and times. queue
 * reserves an id by taking its lock and checking that neither file exists, then writes the note
 * and the record last, so entries() and entry() only report ids whose record and note both exist
 * and whose record parses. update and remove need the record to still exist, and remove deletes it
 * before the note. removeLeftovers clears notes left without a record whose lock is free, and
 * retryDelayMs and validityDays give the back-off and expiry that callers schedule by.
 */
#include "outbox/Outbox.h"

#include "notes/NoteStore.h"
#include "platform/AtomicFile.h"
#include "platform/FileMove.h"
#include "platform/Paths.h"
#include "platform/ReadOnlyFile.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kPathSaida = u"PathSaida"_s;
const QString kValidadeFila = u"ValidadeFila"_s;
constexpr int kDefaultValidityDays = 7;
constexpr qint64 kDefaultRetryMs = 30 * 1000;
// The cap is the first step times this: with the default 30 s step it is 900 s, the 15 minutes.
constexpr qint64 kRetryCapSteps = 30; // 30 s up to 15 minutes
// parseRecord refuses a larger file before allocating a buffer for it.
constexpr qint64 kMaxRecordBytes = 64 * 1024;

const QString kNoteSuffix = u".note"_s;
const QString kRecordSuffix = u".fila"_s;
const QString kLockSuffix = u".lock"_s;

bool isId(const QString& id)
{
    // Exactly eight lowercase hex digits, the form newId produces; any other file name in the
    // folder is ignored by every reader.
    static const QRegularExpression pattern(u"^[0-9a-f]{8}$"_s);
    return pattern.match(id).hasMatch();
}

QString newId()
{
    // A random 32-bit value in hex padded with zeros to eight digits, so 0x1a2b becomes
    // "00001a2b".
    return u"%1"_s.arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
}

QByteArray recordBytes(const OutboxEntry& e)
{
    QJsonObject o;
    // Written for readers of the file; parseRecord does not check it.
    o[u"versao"_s] = 1;
    o[u"endereco"_s] = e.address;
    o[u"porta"_s] = int(e.port);
    o[u"nome"_s] = e.name;
    o[u"titulo"_s] = e.title;
    o[u"tentativas"_s] = e.attempts;
    o[u"enfileirada"_s] = e.queuedAt.toUTC().toString(Qt::ISODateWithMs);
    // Left out while never tried, so parseRecord can tell a missing time from one that does not
    // parse.
    if (e.lastAttempt.isValid())
        o[u"ultimaTentativa"_s] = e.lastAttempt.toUTC().toString(Qt::ISODateWithMs);
    o[u"ultimoMotivo"_s] = e.lastReason;
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// A record as it is on the disk; anything malformed is refused, never half taken.
Result<OutboxEntry> parseRecord(const QString& id, const QString& path)
{
    // Read shared for deletion: another program may deliver and remove the entry meanwhile.
    const Result<std::shared_ptr<const platform::ReadOnlyFile>> opened =
        platform::ReadOnlyFile::open(path);
    if (!opened)
        return Error{opened.error()};
    const platform::ReadOnlyFile& file = *opened.value();
    if (file.size() > kMaxRecordBytes)
        return Error{Outbox::tr("%1 não é um envio da fila").arg(QDir::toNativeSeparators(path))};
    QByteArray bytes(file.size(), Qt::Uninitialized);
    if (const Status read = file.readAt(0, bytes.data(), bytes.size()); !read)
        return Error{read.error()};
    // Malformed JSON gives a document that is not an object; its empty object leaves every field
    // at its default, and the single check below refuses it.
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    const QJsonObject o = doc.object();
    OutboxEntry e;
    e.id = id;
    e.address = o.value(u"endereco"_s).toString();
    // The -1 defaults make a missing or non-numeric port or attempt count fail the range check
    // below.
    const int port = o.value(u"porta"_s).toInt(-1);
    e.name = o.value(u"nome"_s).toString();
    e.title = o.value(u"titulo"_s).toString();
    e.attempts = o.value(u"tentativas"_s).toInt(-1);
    e.queuedAt =
        QDateTime::fromString(o.value(u"enfileirada"_s).toString(), Qt::ISODateWithMs).toUTC();
    if (o.contains(u"ultimaTentativa"_s))
        e.lastAttempt =
            QDateTime::fromString(o.value(u"ultimaTentativa"_s).toString(), Qt::ISODateWithMs)
                .toUTC();
    e.lastReason = o.value(u"ultimoMotivo"_s).toString();
    if (!doc.isObject() || e.address.isEmpty() || e.address.size() > 255 || port < 1 ||
        port > 65535 || e.attempts < 0 || !e.queuedAt.isValid() ||
        (o.contains(u"ultimaTentativa"_s) && !e.lastAttempt.isValid()))
        return Error{Outbox::tr("%1 não é um envio da fila").arg(QDir::toNativeSeparators(path))};
    e.port = quint16(port);
    return e;
}

} // namespace

QDateTime OutboxEntry::nextAttempt() const
{
    // Never tried is due at once. Otherwise, after 3 attempts with the default step, it is due 120
    // s after the last attempt.
    if (attempts == 0 || !lastAttempt.isValid())
        return queuedAt;
    return lastAttempt.addMSecs(Outbox::retryDelayMs(attempts));
}

QString OutboxEntry::recipientText() const
{
    const QString where = u"%1:%2"_s.arg(address).arg(port);
    // An empty name, or one equal to the address, shows only "address:port".
    return name.isEmpty() || name == address ? where : u"%1 (%2)"_s.arg(name, where);
}

Outbox::Outbox(const QString& folder)
    : m_folder(folder.isEmpty() ? QString() : platform::withTrailingSeparator(folder))
{
}

QString Outbox::folder() const
{
    // A given folder is created again on every call and never written to the settings.
    if (!m_folder.isEmpty()) {
        QDir().mkpath(m_folder);
        return m_folder;
    }
    platform::Settings settings;
    const QString stored = settings.string(kPathSaida).value_or(QString());
    // The stored setting is used only while it names an existing directory; otherwise the default
    // is created and replaces it in the settings.
    if (!stored.isEmpty() && QFileInfo(stored).isDir())
        return platform::withTrailingSeparator(stored);
    const QString folder = platform::programFolder() + u"Outbox"_s + QDir::separator();
    QDir().mkpath(folder);
    settings.setString(kPathSaida, QDir::toNativeSeparators(folder));
    return folder;
}

QString Outbox::existingFolder() const
{
    if (!m_folder.isEmpty())
        return m_folder;
    const QString stored = platform::Settings().string(kPathSaida).value_or(QString());
    if (!stored.isEmpty() && QFileInfo(stored).isDir())
        return platform::withTrailingSeparator(stored);
    // Creates nothing and writes no setting, so the path returned may not exist yet.
    return platform::programFolderPath() + u"Outbox"_s + QDir::separator();
}

QString Outbox::notePath(const QString& id) const
{
    return existingFolder() + id + kNoteSuffix;
}

QString Outbox::recordPath(const QString& id) const
{
    return existingFolder() + id + kRecordSuffix;
}

std::unique_ptr<QLockFile> Outbox::lock(const QString& id) const
{
    auto lockFile = std::make_unique<QLockFile>(existingFolder() + id + kLockSuffix);
    // Held as long as a send may take; only a lock whose program is gone is stale.
    lockFile->setStaleLockTime(0);
    // A timeout of zero means no waiting: null comes back at once while another holder has the
    // lock.
    if (!lockFile->tryLock(0))
        return nullptr;
    return lockFile;
}

Result<OutboxEntry> Outbox::queue(const NoteRecord& note, const QString& address, quint16 port,
                                  const QString& name, int attempts, const QString& lastReason,
                                  const QDateTime& now) const
{
    const QString where = folder();
    if (!QFileInfo(where).isDir())
        return Error{
            tr("não foi possível criar a fila de saída %1").arg(QDir::toNativeSeparators(where))};
    OutboxEntry e;
    e.address = address;
    e.port = port;
    e.name = name;
    e.title = note.titleText();
    e.attempts = attempts;
    e.queuedAt = now.toUTC();
    if (attempts > 0)
        e.lastAttempt = e.queuedAt;
    e.lastReason = lastReason;
    std::unique_ptr<QLockFile> held;
    // The lock is taken before the existence check, so two writers drawing the same id cannot both
    // pass it. An id already in use has its lock released, and another id is drawn, up to 16
    // times.
    for (int tries = 0; tries < 16 && !held; ++tries) {
        e.id = newId();
        held = lock(e.id);
        if (held && (QFileInfo::exists(notePath(e.id)) || QFileInfo::exists(recordPath(e.id))))
            held.reset();
    }
    if (!held)
        return Error{tr("não foi possível reservar um nome na fila de saída %1")
                         .arg(QDir::toNativeSeparators(where))};
    // The note first, as the notes folder would hold it; the record makes it an entry.
    const Result<QString> saved = NoteStore(where).SaveNote(note, notePath(e.id));
    if (!saved)
        return Error{saved.error()};
    if (!platform::writeFileAtomically(recordPath(e.id), recordBytes(e))) {
        // Removes the note so that no note is left without a record; should this fail,
        // removeLeftovers clears it later.
        QFile::remove(notePath(e.id));
        return Error{
            tr("não foi possível gravar %1").arg(QDir::toNativeSeparators(recordPath(e.id)))};
    }
    // The lock is released here, only after the record exists, so removeLeftovers never takes a
    // half-made entry's note.
    return e;
}

QList<OutboxEntry> Outbox::entries() const
{
    QList<OutboxEntry> list;
    const QString where = existingFolder();
    const QStringList records =
        QDir(where).entryList({u"*"_s + kRecordSuffix}, QDir::Files | QDir::Hidden);
    for (const QString& file : records) {
        const QString id = file.chopped(kRecordSuffix.size());
        // A record whose note is missing is not an entry.
        if (!isId(id) || !QFileInfo::exists(notePath(id)))
            continue;
        // A record that fails to parse is skipped without an error.
        if (Result<OutboxEntry> e = parseRecord(id, where + file))
            list.append(std::move(e).value());
    }
    std::sort(list.begin(), list.end(), [](const OutboxEntry& a, const OutboxEntry& b) {
        // Entries queued at the same time are ordered by id, so the order is stable between calls.
        return a.queuedAt != b.queuedAt ? a.queuedAt < b.queuedAt : a.id < b.id;
    });
    return list;
}

Result<OutboxEntry> Outbox::entry(const QString& id) const
{
    // Both files must exist, as in entries().
    if (!isId(id) || !QFileInfo::exists(recordPath(id)) || !QFileInfo::exists(notePath(id)))
        return Error{tr("nenhum envio na fila com o id %1").arg(id)};
    return parseRecord(id, recordPath(id));
}

Result<NoteRecord> Outbox::loadNote(const QString& id) const
{
    if (!isId(id))
        return Error{tr("nenhum envio na fila com o id %1").arg(id)};
    // Reads the note alone, whether or not its record still exists.
    return NoteStore(existingFolder()).LoadNote(notePath(id));
}

Status Outbox::update(const OutboxEntry& e) const
{
    // A record cancelled meanwhile stays cancelled.
    if (!isId(e.id) || !QFileInfo::exists(recordPath(e.id)))
        return Error{tr("nenhum envio na fila com o id %1").arg(e.id)};
    if (!platform::writeFileAtomically(recordPath(e.id), recordBytes(e)))
        return Error{
            tr("não foi possível gravar %1").arg(QDir::toNativeSeparators(recordPath(e.id)))};
    return Status::success();
}

Status Outbox::remove(const QString& id) const
{
    if (!isId(id) || !QFileInfo::exists(recordPath(id)))
        return Error{tr("nenhum envio na fila com o id %1").arg(id)};
    // The record goes first: without it the entry is gone, and never delivered again.
    if (const Status removed = platform::removeFile(recordPath(id)); !removed)
        return Error{tr("não foi possível apagar %1").arg(removed.error())};
    // A note left here by a failure is a leftover the next start removes.
    QFile::remove(notePath(id));
    return Status::success();
}

int Outbox::removeLeftovers() const
{
    const QString where = existingFolder();
    if (!QFileInfo(where).isDir())
        return 0;
    int removed = platform::removeLeftoverFiles(where);
    const QStringList notes =
        QDir(where).entryList({u"*"_s + kNoteSuffix}, QDir::Files | QDir::Hidden);
    for (const QString& file : notes) {
        const QString id = file.chopped(kNoteSuffix.size());
        // Only a note without a record is a leftover.
        if (!isId(id) || QFileInfo::exists(recordPath(id)))
            continue;
        // A writer that holds the lock is still making its entry.
        const std::unique_ptr<QLockFile> held = lock(id);
        // The record is checked again under the lock, because a writer may have finished between
        // the first check and taking the lock.
        if (held && !QFileInfo::exists(recordPath(id)) && QFile::remove(where + file))
            ++removed;
    }
    return removed;
}

qint64 Outbox::retryDelayMs(int attempts)
{
    bool ok = false;
    qint64 base = qEnvironmentVariable("QUILLPOST_OUTBOX_RETRY_MS").toLongLong(&ok);
    // A missing, non-numeric, zero or negative value falls back to the 30 s default.
    if (!ok || base <= 0)
        base = kDefaultRetryMs;
    const qint64 cap = base * kRetryCapSteps;
    if (attempts <= 0)
        return 0;
    qint64 delay = base;
    // Doubles once per attempt after the first: 1 gives 30 s, 2 gives 60 s, 6 would give 960 s and
    // is capped at 900 s. The loop stops once the cap is reached, so large counts cannot overflow.
    for (int i = 1; i < attempts && delay < cap; ++i)
        delay *= 2;
    return std::min(delay, cap);
}

int Outbox::validityDays()
{
    const quint32 days =
        platform::Settings().dword(kValidadeFila).value_or(quint32(kDefaultValidityDays));
    // Zero means the default of 7 days, and any value above 3650 days is cut to 3650.
    return days == 0 ? kDefaultValidityDays : int(std::min<quint32>(days, 3650));
}
