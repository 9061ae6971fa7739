#pragma once

#include <QStringList>

namespace platform {

// The arguments the program was started with, before any application object exists. On Windows
// they come from the wide command line, so that names and text outside the ANSI code page
// survive (the 8-bit argv has '?' in their place); elsewhere argv is in the locale's encoding.
QStringList programArguments(int argc, char* argv[]);

} // namespace platform
