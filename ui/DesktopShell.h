#pragma once

#include "platform/Shell.h"

// The shell of this run, opening files with the desktop's default program. It lives as long as
// the application object, and its private folder goes with it. Tests replace its launcher.
namespace DesktopShell {

platform::Shell& instance();

// Hands the file to the desktop (xdg-open and the like on Linux). Such a program may already
// run and merely be told of the file, so its end cannot be known.
platform::Shell::Opened openWithDesktop(const QString& path, const std::function<void()>& ended);

} // namespace DesktopShell
