// Prints the time and resident memory to open 200 note windows from their files until every
// one is shown, and the memory each further note costs. Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.
#include "../tests/TestSupport.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

using namespace bench;

int main(int argc, char* argv[])
{
    quietOffscreen();
    QApplication app(argc, argv);
    const TempEnvironment dir;
    const QString folder = dir.path() + QStringLiteral("/notes/");
    QDir().mkpath(folder);

    // Warm up the fonts, styles and caches a first window brings in.
    {
        Owner warm;
        CNoteDlg::NewNoteWindow(&warm, true);
        QCoreApplication::processEvents();
    }
    const double base = residentMiB();
    writeNotes(folder, 1, 200);
    Owner owner;
    const double ms = openAll(NoteStore(folder), owner);
    const double after200 = residentMiB();

    // 200 more, opened beside the first 200, tell what each further note costs.
    const QString more = dir.path() + QStringLiteral("/more/");
    QDir().mkpath(more);
    writeNotes(more, 201, 200);
    Owner second;
    openAll(NoteStore(more), second);
    const double after400 = residentMiB();

    std::printf("note windows (%s)\n", qPrintable(QGuiApplication::platformName()));
    std::printf("  open 200 notes until shown   %8.1f ms      (goal < 1000 ms)\n", ms);
    std::printf("  resident before / after      %8.1f MiB / %.1f MiB\n", base, after200);
    std::printf("  memory per note, first 200   %8.3f MiB\n", (after200 - base) / 200.0);
    std::printf("  memory per further note      %8.3f MiB  (goal < 0.4 MiB)\n",
                (after400 - after200) / 200.0);
    return 0;
}
