/*
 * Builds the progress text for a send. report is called with each byte count. From the start time
 * and the last output kept in the object, it decides whether to return a bar redrawn after a
 * carriage return, a plain line at a new tenth, or nothing. finish closes a drawn bar with a
 * newline and marks the transfer ended, so the next report starts timing afresh.
 */
#include "cli/CliProgress.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(CliProgress)
};

} // namespace

namespace {

constexpr int kBarWidth = 24;

} // namespace

CliProgress::CliProgress(bool terminal, qint64 threshold)
    : m_terminal(terminal), m_threshold(threshold)
{
}

QString CliProgress::formatBytes(qint64 bytes)
{
    // One decimal digit, with the point replaced by the separator the translation gives (a comma
    // when untranslated): 1536 bytes shows as 1,5 KiB.
    const auto decimal = [](double value) {
        // The decimal comma of Portuguese, the point of English.
        return QString::number(value, 'f', 1).replace(u'.', Text::tr(",", "decimal separator"));
    };
    if (bytes >= (qint64(1) << 30))
        return decimal(double(bytes) / double(qint64(1) << 30)) + u" GiB"_s;
    if (bytes >= (1 << 20))
        return decimal(double(bytes) / double(1 << 20)) + u" MiB"_s;
    if (bytes >= 1024)
        return decimal(double(bytes) / 1024.0) + u" KiB"_s;
    return Text::tr("%1 bytes").arg(bytes);
}

QString CliProgress::formatDuration(qint64 seconds)
{
    const qint64 h = seconds / 3600;
    // Example: 3725 seconds gives h 1, m 2, s 5, shown as 1:02:05; 125 seconds gives 2:05, with
    // the minutes unpadded below an hour.
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    const QString mmss =
        u"%1:%2"_s.arg(m, h > 0 ? 2 : 1, 10, QChar(u'0')).arg(s, 2, 10, QChar(u'0'));
    return h > 0 ? u"%1:%2"_s.arg(h).arg(mmss) : mmss;
}

QString CliProgress::line(qint64 sent, qint64 total, qint64 nowMs) const
{
    // An empty total counts as done, which avoids a division by zero: 100% and a full bar.
    const int percent = total > 0 ? int(sent * 100 / total) : 100;
    const qint64 elapsed = nowMs - m_startMs;
    QString rate = u"-- MiB/s"_s;
    QString left = u"--:--"_s;
    if (elapsed > 0 && sent > 0) {
        // The rate is the average since the transfer started, not the latest chunk; the time left
        // is the remaining bytes at that rate, rounded to whole seconds.
        const double perSecond = double(sent) * 1000.0 / double(elapsed);
        rate = formatBytes(qint64(perSecond)) + u"/s"_s;
        left = formatDuration(qint64(double(total - sent) / perSecond + 0.5));
    }
    const QString figures = Text::tr("%1% %2 de %3  %4  faltam %5")
                                .arg(percent, 3)
                                .arg(formatBytes(sent), formatBytes(total), rate, left);
    // Off a terminal, trimming drops the leading spaces that pad the percentage to three places.
    if (!m_terminal)
        return figures.trimmed();
    const int filled = total > 0 ? int(sent * kBarWidth / total) : kBarWidth;
    return u"["_s + QString(filled, u'#') + QString(kBarWidth - filled, u'.') + u"] "_s + figures;
}

QString CliProgress::report(qint64 sent, qint64 total, qint64 nowMs)
{
    if (total < m_threshold)
        return QString();
    QString out;
    // A report of 0 bytes, or the first one after finish, starts a new transfer: any bar on screen
    // is closed first, then the clock restarts.
    if (sent == 0 || m_startMs < 0) {
        out = finish();
        m_startMs = nowMs;
        m_tenthsShown = -1;
    }
    if (!m_terminal) {
        // A plain line is written only when the whole tenth changes: with a 12 MiB total, 5 MiB
        // and 5.9 MiB both give tenth 4, so the second report writes nothing.
        const int tenths = total > 0 ? int(sent * 10 / total) : 10;
        if (tenths == m_tenthsShown)
            return out;
        m_tenthsShown = tenths;
        return out + line(sent, total, nowMs) + u'\n';
    }
    const QString text = line(sent, total, nowMs);
    // Spaces wipe what a longer line before left on the screen.
    const int pad = std::max(0, m_drawnWidth - int(text.size()));
    m_drawnWidth = int(text.size());
    return out + u'\r' + text + QString(pad, u' ');
}

QString CliProgress::finish()
{
    // Resetting the start makes the next report begin a new transfer even when its byte count is
    // not 0.
    m_startMs = -1;
    if (m_drawnWidth == 0)
        return QString();
    m_drawnWidth = 0;
    return u"\n"_s;
}
