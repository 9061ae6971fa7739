#include "cli/CliArguments.h"
#include "cli/CommandLine.h"
#include "platform/Language.h"
#include "platform/ProgramArguments.h"
#ifdef QUILLPOST_GUI
#include "app/CQuillpostApp.h"
#endif

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <vector>

#ifdef QUILLPOST_HAVE_XCB
#include <xcb/xcb.h>
#endif

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

namespace {

#ifndef QUILLPOST_GUI
const char kNoDesktop[] =
    QT_TRANSLATE_NOOP("Main", "quillpost: este Quillpost foi construído sem o programa de área de "
                              "trabalho; `quillpost --headless` recebe notas sem ele.\n");
#else
const char kNoDisplay[] =
    QT_TRANSLATE_NOOP("Main", "quillpost: nenhuma tela encontrada. O programa de área de trabalho "
                              "precisa de uma; `quillpost --headless` recebe notas sem ela.\n");
const char kNoDisplayToQuit[] =
    QT_TRANSLATE_NOOP("Main", "quillpost: nenhuma tela encontrada, e nenhum Quillpost aberto nela "
                              "para encerrar.\n");
const char kDisplayFailed[] =
    QT_TRANSLATE_NOOP("Main", "quillpost: não foi possível abrir a tela. O programa de área de "
                              "trabalho precisa de uma; `quillpost --headless` recebe notas sem "
                              "ela.\n");

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// An X server answers at that name (empty: $DISPLAY).
bool x11DisplayOpens(const QString& name)
{
#ifdef QUILLPOST_HAVE_XCB
    const QByteArray local = name.toLocal8Bit();
    xcb_connection_t* connection =
        xcb_connect(name.isEmpty() ? nullptr : local.constData(), nullptr);
    const bool opens = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return opens;
#else
    return !name.isEmpty() || !qEnvironmentVariableIsEmpty("DISPLAY");
#endif
}
#endif

// Whether the GUI library will find a display for the platform it is told to use (-platform,
// else QT_QPA_PLATFORM, else its default). Platforms that need no display server pass.
bool displayAvailable(const QStringList& arguments)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QString x11Display = Cli::desktopOption(arguments, u"display"_s);
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    QString platforms = Cli::desktopOption(arguments, u"platform"_s);
    if (platforms.isEmpty())
        platforms = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platforms.isEmpty())
        return wayland || x11DisplayOpens(x11Display);
    // A list such as "wayland;xcb" is tried in order.
    for (const QString& entry : platforms.split(u';', Qt::SkipEmptyParts)) {
        const QString platform = entry.section(u':', 0, 0);
        if (platform == "xcb"_L1) {
            if (x11DisplayOpens(x11Display))
                return true;
        } else if (platform.startsWith("wayland"_L1)) {
            if (wayland)
                return true;
        } else {
            return true;
        }
    }
    return false;
#else
    Q_UNUSED(arguments);
    return true;
#endif
}

// Under a Wayland compositor a program cannot place its own windows, and a note is to come back
// where it was: the X server of the session (XWayland) is taken where one answers, unless the
// user chose a platform.
bool prefersX11(const QStringList& arguments)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!Cli::desktopOption(arguments, u"platform"_s).isEmpty() ||
        !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return false;
    const bool waylandSession = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                                qEnvironmentVariable("XDG_SESSION_TYPE") == "wayland"_L1;
    return waylandSession && x11DisplayOpens(Cli::desktopOption(arguments, u"display"_s));
#else
    Q_UNUSED(arguments);
    return false;
#endif
}

QtMessageHandler g_previousHandler = nullptr;

// The GUI library ends with a fatal message and an abort (and a core dump) when its platform
// cannot start. While the application is being built, that is the display failing: say so
// and end with an error code.
void startupMessageHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message)
{
    if (type == QtFatalMsg && QCoreApplication::startingUp()) {
        std::fputs(platform::translate("Main", kDisplayFailed).toUtf8().constData(), stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}
#endif

} // namespace

int main(int argc, char* argv[])
{
    // Diagnostics reach standard error as every other line the program writes there does.
    qSetMessagePattern(u"quillpost: %{message}"_s);
    QStringList arguments = platform::programArguments(argc, argv);
    if (isCommandLine(arguments)) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(u"Quillpost"_s);
        platform::installLanguage();
        return runCommandLine(arguments);
    }
    if (!Cli::checkDesktopArguments(arguments.mid(1))) {
        // The error in the user's language, whose translations need an application object.
        QCoreApplication app(argc, argv);
        platform::installLanguage();
        return checkDesktopCommandLine(arguments);
    }
    // The desktop's first messages (no display) come before its application object.
    platform::installLanguage();
#ifndef QUILLPOST_GUI
    std::fputs(platform::translate("Main", kNoDesktop).toUtf8().constData(), stderr);
    return 1;
#else
    // Told through the arguments, not the environment, so that programs started from a note
    // (attachments) still get the session's own platform.
    static char platformOption[] = "-platform";
    static char x11Platform[] = "xcb";
    std::vector<char*> desktopArgv(argv, argv + argc);
    if (argc > 0 && prefersX11(arguments)) {
        desktopArgv.insert(desktopArgv.begin() + 1, {platformOption, x11Platform});
        arguments.insert(1, u"xcb"_s);
        arguments.insert(1, u"-platform"_s);
    }
    desktopArgv.push_back(nullptr);
    if (!displayAvailable(arguments)) {
        if (arguments.contains(u"--quit"_s)) {
            // No display, so no desktop program on it to end.
            std::fputs(platform::translate("Main", kNoDisplayToQuit).toUtf8().constData(), stderr);
            return 1;
        }
        std::fputs(platform::translate("Main", kNoDisplay).toUtf8().constData(), stderr);
        return 1;
    }
#ifdef Q_OS_WIN
    // Started from the Start menu or Explorer, the console Windows opened for the program is
    // its alone: it goes, so that only the notes and the tray icon stay. Started from a
    // console, the program keeps it for its messages.
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) == 1)
        FreeConsole();
#endif
    g_previousHandler = qInstallMessageHandler(startupMessageHandler);
    return CQuillpostApp::run(int(desktopArgv.size()) - 1, desktopArgv.data());
#endif
}
