// The desktop program's start with 200 notes in its folder: how long until the first note is on
// the screen, until the last one is, how long initialize() keeps the window thread, and the
// longest stall of the event loop on the way (a 1 ms timer that notes the longest gap between
// its ticks). Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise (xcb on a
// real X server gives the figures a user meets).
#include "../tests/TestSupport.h"
#include "BenchSupport.h"

#include "app/CQuillpostDlg.h"
#include "net/CListenSocket.h"
#include "platform/Settings.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>

using namespace bench;
using namespace Qt::StringLiterals;

namespace {

constexpr int kNotes = 200;

struct Figures
{
    double initialize = 0;
    double first = -1;
    double last = -1;
    double longestStall = 0;
};

int exposedNotes(const CQuillpostDlg& dlg)
{
    return int(std::count_if(dlg.notes().cbegin(), dlg.notes().cend(), [](CNoteDlg* note) {
        return note->windowHandle() && note->windowHandle()->isExposed();
    }));
}

Figures startOnce(const QString& folder)
{
    Figures figures;
    CQuillpostDlg dlg{NoteStore(folder)};
    dlg.setAlertSound([] {});
    dlg.listenSocket()->setListenAddress(QHostAddress(u"127.0.0.61"_s));
    dlg.listenSocket()->setPort(0);

    QElapsedTimer clock;
    qint64 lastTick = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        figures.longestStall = std::max(figures.longestStall, double(now - lastTick) / 1e6);
        lastTick = now;
        const int shown = exposedNotes(dlg);
        if (shown > 0 && figures.first < 0)
            figures.first = double(now) / 1e6;
        if (shown == kNotes && figures.last < 0)
            figures.last = double(now) / 1e6;
    });
    ticks.start();
    clock.start();
    if (const Status started = dlg.initialize(); !started) {
        std::fprintf(stderr, "%s\n", qPrintable(started.error()));
        return figures;
    }
    figures.initialize = double(clock.nsecsElapsed()) / 1e6;
    waitFor([&] { return figures.last >= 0; }, 60000);
    ticks.stop();
    return figures;
}

} // namespace

int main(int argc, char* argv[])
{
    quietOffscreen();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const TempEnvironment dir;
    MessageBox::setRecording(true);
    platform::Settings().setDword(u"Descoberta"_s, 0); // no D-Bus daemon in the figures
    const QString folder = dir.filePath(u"notes/"_s);
    QDir().mkpath(folder);
    writeNotes(folder, 1, kNotes);

    // Warm up the fonts, styles and caches a first start brings in.
    (void)startOnce(folder);
    constexpr int kRounds = 3;
    Figures best{1e9, 1e9, 1e9, 1e9};
    for (int i = 0; i < kRounds; ++i) {
        const Figures f = startOnce(folder);
        best.initialize = std::min(best.initialize, f.initialize);
        best.first = std::min(best.first, f.first);
        best.last = std::min(best.last, f.last);
        best.longestStall = std::min(best.longestStall, f.longestStall);
    }

    std::printf("desktop start with %d notes (%s, best of %d)\n", kNotes,
                qPrintable(QGuiApplication::platformName()), kRounds);
    std::printf("  initialize() returns after      %8.1f ms\n", best.initialize);
    std::printf("  first note on the screen after  %8.1f ms\n", best.first);
    std::printf("  last note on the screen after   %8.1f ms\n", best.last);
    std::printf("  longest stall of the event loop %8.1f ms\n", best.longestStall);
    return 0;
}
