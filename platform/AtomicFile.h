#pragma once

#include "base/Result.h"

#include <QByteArrayView>
#include <QString>

#include <memory>

class QTemporaryFile;

namespace platform {

// Bytes written to a temporary file (".quillpost-XXXXXX") in a folder and flushed to the disk,
// waiting to be renamed to their real name. A short write, a full disk or a size limit shows as
// a failure here, so a file only ever gets its name once all its bytes are there. Dropped
// unnamed, it is removed. Until then the file is locked, so that removeLeftoverFiles() in
// another process leaves it alone.
class PendingFile
{
public:
    // The bytes, flushed to the disk; the error says why not.
    static Result<std::unique_ptr<PendingFile>> write(const QString& folder, QByteArrayView bytes,
                                                      bool ownerOnly = false);
    // An empty file, for bytes that arrive a piece at a time (append, then finish).
    static Result<std::unique_ptr<PendingFile>> create(const QString& folder,
                                                       bool ownerOnly = false);
    ~PendingFile();

    // Every byte or a failure; a failed file is only good for dropping.
    Status append(QByteArrayView bytes);
    // Hands what was appended to the system, so that the file can be read back.
    Status flush();
    // Flushes every byte to the disk; then the file can take its name.
    Status finish();
    qint64 size() const { return m_size; }
    // Where the file is until it takes its name.
    QString fileName() const;

    // Renames over path, replacing what is there.
    Status replace(const QString& path);

    enum class Claim
    {
        Claimed,
        Taken
    };
    // Renames to path only if no file has that name; Taken when one has.
    Result<Claim> claim(const QString& path);

private:
    explicit PendingFile(std::unique_ptr<QTemporaryFile> file);
    std::unique_ptr<QTemporaryFile> m_file;
    qint64 m_size = 0;
    qint64 m_handedToDisk = 0; // bytes whose write to the disk has been started
};

// Removes what writers killed half-way left in folder: temporary files that never got their
// name, and the second name a note file keeps when the writer died between giving it its name
// and dropping the temporary one. Files that a live writer holds are left alone. Returns how
// many were removed.
int removeLeftoverFiles(const QString& folder);

// Replaces the file at path with bytes, all or nothing; any failure leaves the previous file as
// it was. With ownerOnly the file is readable by its owner only.
Status writeFileAtomically(const QString& path, QByteArrayView bytes, bool ownerOnly = false);

} // namespace platform
