#pragma once

#include <QString>
#include <QtGlobal>

// What `quillpost send` shows while a large note goes out: on a terminal one line, redrawn in
// place, with a bar, the bytes sent, the rate and the time left; elsewhere (a log, a pipe) a
// plain line at every tenth of the way. Small notes go too fast to need any of it. The caller
// writes what report() and finish() return; times are milliseconds on any steady clock.
class CliProgress
{
public:
    // Notes smaller than this show no progress.
    static constexpr qint64 kDefaultThreshold = qint64(4) << 20;

    explicit CliProgress(bool terminal, qint64 threshold = kDefaultThreshold);

    // sent of total bytes have gone at time nowMs; 0 sent starts a new transfer (the next
    // recipient). Returns what to write, often nothing.
    QString report(qint64 sent, qint64 total, qint64 nowMs);
    // Ends the progress of this transfer before other output: the newline after a bar.
    QString finish();

    static QString formatBytes(qint64 bytes);
    // m:ss, or h:mm:ss from an hour on.
    static QString formatDuration(qint64 seconds);

private:
    QString line(qint64 sent, qint64 total, qint64 nowMs) const;

    bool m_terminal;
    qint64 m_threshold;
    qint64 m_startMs = -1;
    int m_tenthsShown = -1; // plain lines: the last tenth written
    int m_drawnWidth = 0;   // terminal: the length of the line on screen, 0 when none
};
