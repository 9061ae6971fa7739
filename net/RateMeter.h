#pragma once

#include <QtGlobal>

#include <algorithm>
#include <deque>

// Measures how fast the bytes of one step arrive, over a sliding window: in any window that
// lies after the step began, at least `rate` bytes a second must arrive, or every byte the step
// still wanted at the window's start. Judged on what arrived, not on what the peer announced, so
// a peer cannot hold a place by sending its bulk fast and then a byte now and then. Times are
// in milliseconds from any fixed origin.
class RateMeter
{
public:
    RateMeter(qint64 windowMs, qint64 bytesPerSecond)
        : m_window(std::max<qint64>(1, windowMs)), m_rate(bytesPerSecond)
    {
    }

    // A step of `expected` bytes begins now.
    void start(qint64 now, qint64 expected)
    {
        m_started = true;
        m_start = now;
        m_expected = expected;
        m_arrived = 0;
        m_samples.clear();
        m_samples.push_back({now, 0});
    }
    void stop() { m_started = false; }
    bool isRunning() const { return m_started; }

    void add(qint64 now, qint64 bytes)
    {
        if (!m_started || bytes <= 0)
            return;
        m_arrived += bytes;
        // Arrivals closer together than a fiftieth of the window share one sample: the record
        // stays small at any speed, and errs only in the peer's favour.
        const qsizetype n = qsizetype(m_samples.size());
        if (n >= 2 && m_samples[n - 2].time > now - m_window / 50)
            m_samples.back() = {now, m_arrived};
        else
            m_samples.push_back({now, m_arrived});
        prune(now);
    }

    // False once a whole window after the start has brought less than it must.
    bool keepsUp(qint64 now) const
    {
        if (!m_started || now - m_start < m_window)
            return true;
        const qint64 before = arrivedBy(now - m_window);
        return m_arrived - before >= required(m_window, before);
    }

    // How the step is doing against its rate: below 1 it is falling behind. Over the time since
    // it began, at most a window; a step younger than a tenth of a window is not judged yet.
    double pace(qint64 now) const
    {
        const qint64 span = std::min(now - m_start, m_window);
        if (!m_started || span < m_window / 10)
            return 1.0;
        const qint64 before = arrivedBy(now - span);
        const qint64 want = required(span, before);
        return want <= 0 ? 1.0 : double(m_arrived - before) / double(want);
    }

    qint64 arrived() const { return m_arrived; }
    // Bytes arrived after the given time.
    qint64 arrivedSince(qint64 time) const { return m_arrived - arrivedBy(time); }
    qint64 windowMs() const { return m_window; }
    qint64 bytesPerSecond() const { return m_rate; }

private:
    struct Sample
    {
        qint64 time;
        qint64 arrived; // bytes of the step arrived by then
    };

    qint64 required(qint64 spanMs, qint64 arrivedBefore) const
    {
        return std::min(m_rate * spanMs / 1000, m_expected - arrivedBefore);
    }
    // What had arrived by the time; what came with the step's start counts as after it.
    qint64 arrivedBy(qint64 time) const
    {
        if (time <= m_start)
            return 0;
        qint64 arrived = 0;
        for (const Sample& s : m_samples) {
            if (s.time > time)
                break;
            arrived = s.arrived;
        }
        return arrived;
    }
    // Samples older than a window are needed only for the last of them.
    void prune(qint64 now)
    {
        while (m_samples.size() >= 2 && m_samples[1].time <= now - m_window)
            m_samples.pop_front();
    }

    qint64 m_window;
    qint64 m_rate;
    bool m_started = false;
    qint64 m_start = 0;
    qint64 m_expected = 0;
    qint64 m_arrived = 0;
    std::deque<Sample> m_samples;
};
