#pragma once

#include <QStringList>

#include <optional>

// The command-line verbs (list, show, send, contacts, --headless). Returns the exit code when
// the arguments name a command-line verb, nullopt when the desktop program should start.
std::optional<int> runCommandLine(const QStringList& arguments);
