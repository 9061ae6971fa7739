#include "platform/ProgramArguments.h"

#ifdef Q_OS_WIN
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>
#endif

namespace platform {

QStringList programArguments(int argc, char* argv[])
{
    QStringList arguments;
#ifdef Q_OS_WIN
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        // Another count than argv's: the two parsers disagreed, and argv is what the program
        // was given to work with.
        if (count == argc) {
            for (int i = 0; i < count; ++i)
                arguments << QString::fromWCharArray(wide[i]);
        }
        LocalFree(wide);
        if (count == argc)
            return arguments;
    }
#endif
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace platform
