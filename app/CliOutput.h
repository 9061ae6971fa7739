#pragma once

#include "notes/Result.h"

#include <QHostAddress>
#include <QString>

#include <cstdio>

// What the command-line verbs share: line output, and the values of --port and --bind.
namespace Cli {

// One line, flushed at once, so that a script or a log sees it when it happens.
void say(FILE* to, const QString& line);

Result<quint16> parsePort(const QString& text);
Result<QHostAddress> parseIpv4(const QString& text);

} // namespace Cli
