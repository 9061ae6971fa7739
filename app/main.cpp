#include "app/CQuillpostApp.h"
#include "app/CommandLine.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

// Without a display the desktop program cannot start; say so instead of letting the GUI
// library abort.
bool displayAvailable()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
           qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
#else
    return true;
#endif
}

} // namespace

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (isCommandLine(arguments)) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Quillpost"));
        return runCommandLine(arguments);
    }
    if (!displayAvailable()) {
        QTextStream(stderr) << "quillpost: nenhuma tela encontrada. O programa de área de "
                               "trabalho precisa de uma; `quillpost --headless` recebe notas "
                               "sem ela.\n";
        return 1;
    }
    return CQuillpostApp::run(argc, argv);
}
