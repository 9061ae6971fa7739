#pragma once

// What the benchmarks share: waiting on the event loop, rates, resident memory, and a folder of
// note windows opened the way the desktop program opens them at its start.

#include "notes/NoteCodec.h"
#include "notes/NoteLoader.h"
#include "notes/NoteStore.h"
#include "notes/RtfWriter.h"
#include "notes/StorageWorker.h"
#include "ui/note/CNoteDlg.h"
#include "ui/note/CNoteSerializer.h"
#include "ui/note/INoteOwner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace bench {

// The longest gap between ticks of a 1 ms timer on this thread.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (now - m_last > m_longest) {
                m_longest = now - m_last;
                m_longestEnd = now;
            }
            m_last = now;
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        return double(m_longest) / 1e6;
    }
    // Milliseconds since start(): now, and when the longest gap began.
    double now() const { return double(m_clock.nsecsElapsed()) / 1e6; }
    double longestBegan() const { return double(m_longestEnd - m_longest) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_longestEnd = 0;
};

// Runs the event loop until the condition holds or the time is up.
template <typename F> bool waitFor(F condition, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return condition();
}

inline void wait(int ms)
{
    waitFor([] { return false; }, ms);
}

inline double mbPerSecond(qint64 bytes, qint64 nanoseconds)
{
    return (double(bytes) / (1024.0 * 1024.0)) / (double(nanoseconds) / 1e9);
}

// A field of /proc/<pid>/status ("VmRSS", "VmHWM") in bytes, or -1 (Linux only).
inline qint64 procStatus(const QString& pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

inline double residentMiB()
{
    return double(procStatus(QStringLiteral("self"), "VmRSS")) / (1024.0 * 1024.0);
}

class Owner : public INoteOwner
{
public:
    ~Owner() override { qDeleteAll(notes); }
    void AddNote(CNoteDlg* note) override { notes << note; }
    void RemoveNote(CNoteDlg*) override {}
    QList<CNoteDlg*> notes;
};

// A note like the ones people keep: a title, a few formatted lines.
inline NoteRecord everydayNote(int i)
{
    NoteRecord note;
    note.windowRect = {10 + i % 40 * 15, 10 + i % 30 * 12, 230 + i % 40 * 15, 200 + i % 30 * 12};
    note.noteTime = 1700000000 + i * 60;
    note.setTitleText(QStringLiteral("Nota %1").arg(i));
    note.body = RtfWriter::fromPlainText(
        QStringLiteral("Lembrete número %1\nComprar pão e café\nLigar para a Ana às 15h").arg(i));
    return note;
}

inline void writeNotes(const QString& folder, int first, int count)
{
    for (int i = first; i < first + count; ++i) {
        QFile f(folder + NoteStore::fileName(i));
        if (!f.open(QIODevice::WriteOnly) || f.write(NoteCodec::encode(everydayNote(i))) < 0)
            std::fprintf(stderr, "cannot write a note\n");
    }
}

// Loads every note of the folder, as the program does at its start (read on a thread of their
// own, each shown as it comes), and waits until each is shown; returns the milliseconds.
inline double openAll(const NoteStore& store, Owner& owner)
{
    QElapsedTimer timer;
    timer.start();
    StorageWorker storage(store);
    NoteLoader loader(store);
    QStringList errors;
    bool read = false;
    QObject::connect(&loader, &NoteLoader::noteLoaded, &loader,
                     [&owner](const QString& path, const NoteRecord& note) {
                         CNoteDlg* window = CNoteSerializer::NoteWindow(note, path, &owner);
                         window->setAttribute(Qt::WA_ShowWithoutActivating);
                         window->show();
                     });
    QObject::connect(&loader, &NoteLoader::finished, &loader,
                     [&errors, &read](const QStringList& e) {
                         errors = e;
                         read = true;
                     });
    loader.start(storage);
    QElapsedTimer deadline;
    deadline.start();
    const auto allShown = [&owner, &read] {
        if (!read)
            return false;
        for (CNoteDlg* note : std::as_const(owner.notes)) {
            if (!note->windowHandle() || !note->windowHandle()->isExposed())
                return false;
        }
        return true;
    };
    // The event loop sleeps between events, as the program's does: a loop that spins would take
    // the processor from the reading thread.
    while (!allShown() && deadline.elapsed() < 30000) {
        QEventLoop turn;
        QTimer::singleShot(5, &turn, &QEventLoop::quit);
        turn.exec();
    }
    QCoreApplication::processEvents();
    if (!errors.isEmpty())
        std::fprintf(stderr, "%d notes could not be read\n", int(errors.size()));
    return double(timer.nsecsElapsed()) / 1e6;
}

// The offscreen platform warns at every tool window it shows; the figures matter here.
inline void quietOffscreen()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtWarningMsg || !text.contains(QLatin1StringView("does not support raise")))
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace bench
