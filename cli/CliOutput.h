#pragma once

#include "base/Result.h"

#include <QHostAddress>
#include <QString>

#include <cstdio>

// What the command-line verbs share: line output, and the values of --port and --bind.
namespace Cli {

// One line, flushed at once, so that a script or a log sees it when it happens.
void say(FILE* to, const QString& line);

// Text from notes and peers made safe for a terminal or a log: control characters (C0, DEL,
// C1) are shown as escapes (\n, \t, \x1b, \u009b), so no title or name can forge a line or
// send the terminal a command. With keepLineBreaks, line breaks and tabs of a multi-line text
// (a note's body) stay as they are.
QString printable(const QString& text, bool keepLineBreaks = false);

Result<quint16> parsePort(const QString& text);
Result<QHostAddress> parseIpv4(const QString& text);

} // namespace Cli
