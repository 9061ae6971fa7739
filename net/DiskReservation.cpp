/*
 * Counts the space a new note may take, the probe's or file system's free bytes less the margin
 * and what is already reserved, and books or returns reservations against that count.
 */
#include "net/DiskReservation.h"

#include <QStorageInfo>

#include <algorithm>

DiskReservation::DiskReservation(QString folder, qint64 margin)
    : m_folder(std::move(folder)), m_margin(margin)
{
}

void DiskReservation::setFreeSpaceProbe(std::function<qint64(const QString&)> probe)
{
    m_probe = std::move(probe);
}

qint64 DiskReservation::available() const
{
    qint64 free = -1;
    if (m_probe) {
        free = m_probe(m_folder);
    } else if (!m_folder.isEmpty()) {
        const QStorageInfo storage(m_folder);
        if (storage.isValid())
            free = storage.bytesAvailable();
    }
    if (free < 0)
        return -1;
    // E.g. 100 MiB free, 64 MiB margin, 30 MiB reserved gives 6 MiB; never below zero.
    return std::max<qint64>(0, free - m_margin - m_reserved);
}

bool DiskReservation::reserve(qint64 bytes)
{
    const qint64 room = available();
    // Unknown free space (-1) lets every reservation through.
    if (room >= 0 && bytes > room)
        return false;
    m_reserved += bytes;
    return true;
}

void DiskReservation::release(qint64 bytes)
{
    // Releasing more than is reserved leaves zero, never a negative count.
    m_reserved -= std::min(bytes, m_reserved);
}
