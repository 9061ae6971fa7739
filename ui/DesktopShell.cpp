/*
 * Opens files through QDesktopServices and lazily creates one application-owned platform::Shell
 * around that launcher.
 */
#include "ui/DesktopShell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

namespace DesktopShell {

platform::Shell::Opened openWithDesktop(const QString& path, const std::function<void()>& ended)
{
    // ended is never called, since nothing tells when the opened program finishes.
    Q_UNUSED(ended);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path)) ? platform::Shell::Opened::HandedOff
                                                                : platform::Shell::Opened::Failed;
}

platform::Shell& instance()
{
    // QPointer goes null if the shell is deleted, so a later call builds a fresh one.
    static QPointer<platform::Shell> shell;
    if (!shell)
        shell = new platform::Shell(&openWithDesktop, QCoreApplication::instance());
    return *shell;
}

} // namespace DesktopShell
