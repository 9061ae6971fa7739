#pragma once

#include <QIcon>
#include <QSize>

// The two marks in front of a computer in the Send To and Sending Status lists: a red ball (not
// named, or not delivered) and a green one (named, or delivered). Drawn here, 32 by 16 pixels.
// A computer seen on the network now has, beside its ball, a second mark: a dot with two
// arcs, the shape of a broadcast, so that it does not depend on telling colours apart.
namespace StatusMarks {

enum Mark
{
    Red = 0,
    Green = 1,
};

QSize size();
QIcon icon(int mark, bool present = false);

} // namespace StatusMarks
