#pragma once

#include "base/Result.h"

#include <QString>
#include <QtGlobal>

#include <memory>

namespace platform {

// A file opened for reading whose bytes stay what they were when it was opened for as long as
// it is held. The program never writes a file in place (a file is replaced by renaming a new one
// over it), so the open file keeps its bytes even after it is replaced or removed. Reads name
// their offset, so threads may share one.
class ReadOnlyFile
{
public:
    static Result<std::shared_ptr<const ReadOnlyFile>> open(const QString& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    const QString& path() const { return m_path; }
    // The size when it was opened.
    qint64 size() const { return m_size; }

    // Reads exactly n bytes at offset; fewer bytes there, or a failing disk, is an error that
    // names the file.
    Status readAt(qint64 offset, char* into, qint64 n) const;

private:
    ReadOnlyFile(QString path, qintptr handle, qint64 size);

    QString m_path;
    qintptr m_handle;
    qint64 m_size;
};

} // namespace platform
