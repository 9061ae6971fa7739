#pragma once

#include "base/Result.h"

#include <QString>
#include <QtGlobal>

#include <array>

// A note's time is whole seconds since 1970 UTC; files and peers carry it as a SYSTEMTIME in
// local time: year, month, day of week, day, hour, minute, second, milliseconds.
namespace LocalTime {

using SystemTime = std::array<quint16, 8>;

// All zero when the time has no local form (before 1970 or after the year 3000).
SystemTime toSystemTime(qint64 secondsSinceEpoch);

// A year before 1900 (all zero included) gives 0. Fields out of range, or a date with no
// representation (before 1970 or after 3000), are an error. Day of week and milliseconds are
// ignored; a day past the end of its month rolls into the next, as the platform's conversion
// does, and a time that a clock change skipped is shifted forward by the change.
Result<qint64> fromSystemTime(const SystemTime& st);

// How a note shows its time: local time as day/month/year hours:minutes, 24-hour clock.
QString toDisplayText(qint64 secondsSinceEpoch);

} // namespace LocalTime
