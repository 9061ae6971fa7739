#pragma once

#include <QStringList>

// The command-line verbs (list, show, send, contacts, --headless) run with a QCoreApplication
// only, so they work where no display exists. Anything else starts the desktop program.
bool isCommandLine(const QStringList& arguments);

// Runs the verb named by arguments[1] and returns the process's exit code. Needs a
// QCoreApplication (a verb that serves, like --headless, runs its event loop itself).
int runCommandLine(const QStringList& arguments);
