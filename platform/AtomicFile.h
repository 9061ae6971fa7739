#pragma once

#include <QByteArrayView>
#include <QList>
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
    static std::unique_ptr<PendingFile> write(const QString& folder, QByteArrayView bytes,
                                              bool ownerOnly = false);
    // The same with the bytes given as consecutive pieces, written where they lie.
    // On failure, *error (when given) says why, in the system's words.
    static std::unique_ptr<PendingFile> write(const QString& folder,
                                              const QList<QByteArrayView>& pieces,
                                              bool ownerOnly = false, QString* error = nullptr);
    ~PendingFile();

    // Renames over path, replacing what is there.
    bool replace(const QString& path, QString* error = nullptr);

    enum class Claim
    {
        Claimed,
        Taken,
        Failed
    };
    // Renames to path only if no file has that name; Taken when one has.
    Claim claim(const QString& path, QString* error = nullptr);

private:
    explicit PendingFile(std::unique_ptr<QTemporaryFile> file);
    std::unique_ptr<QTemporaryFile> m_file;
};

// Removes what writers killed half-way left in folder: temporary files that never got their
// name, and the second name a note file keeps when the writer died between giving it its name
// and dropping the temporary one. Files that a live writer holds are left alone. Returns how
// many were removed.
int removeLeftoverFiles(const QString& folder);

// Replaces the file at path with bytes, all or nothing; any failure leaves the previous file as
// it was. With ownerOnly the file is readable by its owner only.
bool writeFileAtomically(const QString& path, QByteArrayView bytes, bool ownerOnly = false);

} // namespace platform
