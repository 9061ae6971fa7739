/*
 * Converts between a note's seconds since the epoch and the eight-field local SYSTEMTIME that
 * files and peers carry, and formats a time for display. Both directions bound the year at
 * kLastYear. fromSystemTime adds the range checks, lets a day past a month's end roll over, and
 * moves a time that a clock change skipped.
 */
#include "notes/LocalTime.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>

namespace {

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(LocalTime)
};

} // namespace

namespace {

constexpr int kLastYear = 3000;

} // namespace

namespace LocalTime {

SystemTime toSystemTime(qint64 secondsSinceEpoch)
{
    SystemTime st{};
    // Negative seconds, like a year past kLastYear, give the all-zero record, which fromSystemTime
    // reads back as 0.
    if (secondsSinceEpoch < 0)
        return st;
    const QDateTime local = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    if (!local.isValid() || date.year() > kLastYear)
        return st;
    st[0] = quint16(date.year());
    st[1] = quint16(date.month());
    st[2] = quint16(date.dayOfWeek() % 7); // Qt: Monday 1 .. Sunday 7; here Sunday 0
    st[3] = quint16(date.day());
    st[4] = quint16(time.hour());
    st[5] = quint16(time.minute());
    st[6] = quint16(time.second());
    st[7] = 0;
    return st;
}

Result<qint64> fromSystemTime(const SystemTime& st)
{
    const int year = st[0], month = st[1], day = st[3];
    const int hour = st[4], minute = st[5], second = st[6];
    if (year < 1900)
        return qint64(0);
    // The stamp is built before validation so the error text can show the fields as they were
    // received.
    const QString stamp = QStringLiteral("%1-%2-%3 %4:%5:%6")
                              .arg(year)
                              .arg(month, 2, 10, QLatin1Char('0'))
                              .arg(day, 2, 10, QLatin1Char('0'))
                              .arg(hour, 2, 10, QLatin1Char('0'))
                              .arg(minute, 2, 10, QLatin1Char('0'))
                              .arg(second, 2, 10, QLatin1Char('0'));
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59 ||
        year > kLastYear)
        return Error{Text::tr("data da nota fora do intervalo (%1)").arg(stamp)};
    // Adding days to the first of the month lets an overlong day roll over: 30 February 2023 is 1
    // February plus 29 days, which is 2 March.
    const QDate date = QDate(year, month, 1).addDays(day - 1);
    const QTime time(hour, minute, second);
    const QDateTime local(date, time, Qt::LocalTime);
    qint64 seconds = local.toSecsSinceEpoch();
    if (!local.isValid()) {
        // A time that the clock skipped when it went forward: read with the offset in force
        // before the jump, so it lands as far past the jump as it was past the skipped hour.
        const QDateTime dayBefore(date.addDays(-1), time, Qt::LocalTime);
        // Example: at UTC-3 with clocks jumping from 02:00 to 03:00, a skipped 02:30 is read as
        // 02:30 UTC. Subtracting the offset of -10800 seconds gives 05:30 UTC, which is 03:30
        // after the jump.
        if (dayBefore.isValid())
            seconds = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch() - dayBefore.offsetFromUtc();
        else
            seconds = -1;
    }
    // This also catches a valid local time that falls before the epoch.
    if (seconds < 0)
        return Error{Text::tr("data da nota fora do intervalo (%1)").arg(stamp)};
    return seconds;
}

QString toDisplayText(qint64 secondsSinceEpoch)
{
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch)
        .toLocalTime()
        .toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

} // namespace LocalTime
