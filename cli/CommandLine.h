#pragma once

#include <QStringList>

// The command-line verbs (list, show, restore, send, contacts, --headless) run with a
// QCoreApplication only, so they work where no display exists. So do --help and mistyped verbs and
// long options, which are reported. Nothing, the desktop's options and one-dash options go to the
// desktop program, after checkDesktopCommandLine().
bool isCommandLine(const QStringList& arguments);

// Runs the verb named by arguments[1] and returns the process's exit code. Needs a
// QCoreApplication (a verb that serves, like --headless, runs its event loop itself).
int runCommandLine(const QStringList& arguments);

// Checks the desktop program's arguments before anything starts; prints the error and returns
// 2 for a usage error, else returns 0.
int checkDesktopCommandLine(const QStringList& arguments);

// "Quillpost VERSION", what --version prints.
QString programVersionText();
// Every verb the command line knows (the desktop's own options aside), and the usage text that
// --help prints.
QStringList commandLineVerbs();
QString commandLineUsage();
