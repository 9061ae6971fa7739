#pragma once

#include <QtGlobal>

#include <algorithm>

// The memory that notes on their way in may hold together, shared by every connection of a
// listener. A connection takes from it as bytes arrive and gives back when it goes; one that
// would take more than is left is refused, so stalled or hostile peers cannot hold more than
// this between them. Used on the listener's thread only.
class ReceiveBudget
{
public:
    explicit ReceiveBudget(qint64 limit) : m_limit(limit) {}

    bool take(qint64 bytes)
    {
        if (bytes > m_limit - m_used)
            return false;
        m_used += bytes;
        return true;
    }
    void give(qint64 bytes) { m_used -= std::min(bytes, m_used); }

    qint64 used() const { return m_used; }
    qint64 limit() const { return m_limit; }

private:
    qint64 m_limit;
    qint64 m_used = 0;
};
