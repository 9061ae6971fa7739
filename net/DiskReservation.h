#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// The disk space that notes on their way in may take from the notes folder's file system,
// shared by every connection of a listener. A note is refused before a byte of it is written
// when its announced length would leave less than a margin free, counting what the notes
// already under way may still write. Used on the listener's thread only.
class DiskReservation
{
public:
    // Left free for everything else on the disk.
    static constexpr qint64 kDefaultMargin = qint64(64) * 1024 * 1024;

    explicit DiskReservation(QString folder = QString(), qint64 margin = kDefaultMargin);

    void setFolder(const QString& folder) { m_folder = folder; }
    const QString& folder() const { return m_folder; }
    // Where the free space comes from (tests); by default the file system's own count. A
    // negative answer means it cannot be told, and nothing is refused for it.
    void setFreeSpaceProbe(std::function<qint64(const QString& folder)> probe);

    bool reserve(qint64 bytes);
    void release(qint64 bytes);
    qint64 reserved() const { return m_reserved; }
    // What a new note may take now; negative when it cannot be told.
    qint64 available() const;
    qint64 margin() const { return m_margin; }

private:
    QString m_folder;
    qint64 m_margin;
    qint64 m_reserved = 0;
    std::function<qint64(const QString&)> m_probe;
};
