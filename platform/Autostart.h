#pragma once

#include "base/Result.h"

#include <QByteArray>
#include <QString>

namespace platform {

// Starting the program with the user's desktop session. On Linux and other XDG desktops: a
// Desktop Entry, quillpost.desktop, in the autostart folder ($XDG_CONFIG_HOME/autostart, by
// default ~/.config/autostart). On Windows: the value "Quillpost" of the user's Run key in the
// registry. Every call touches the disk or the registry: not for the window thread.
class Autostart
{
public:
    // The entry's file; on Windows, the registry key's name.
    static QString entryPath();
    static bool isEnabled();
    // Writes the entry that starts executable, replacing any; the error is the user's text.
    static Status enable(const QString& executable);
    // Removes the entry; none there is no error.
    static Status disable();

    // The Desktop Entry that starts executable.
    static QByteArray entryText(const QString& executable);
    // executable as the Exec key holds it: quoted where the Desktop Entry rules ask, then
    // escaped as a string value.
    static QString execValue(const QString& executable);
};

} // namespace platform
