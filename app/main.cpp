#include "app/CQuillpostApp.h"
#include "app/CommandLine.h"

#include <QCoreApplication>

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
    return CQuillpostApp::run(argc, argv);
}
