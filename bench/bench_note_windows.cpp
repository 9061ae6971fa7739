// Prints the time and resident memory to open 200 note windows from their files until every
// one is shown, and the memory each further note costs. Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.
#include "notes/NoteCodec.h"
#include "notes/NoteStore.h"
#include "notes/RtfWriter.h"
#include "platform/Settings.h"
#include "ui/note/CNoteDlg.h"
#include "ui/note/CNoteSerializer.h"
#include "ui/note/INoteOwner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>

namespace {

class Owner : public INoteOwner
{
public:
    ~Owner() override { qDeleteAll(notes); }
    void AddNote(CNoteDlg* note) override { notes << note; }
    void RemoveNote(CNoteDlg*) override {}
    QList<CNoteDlg*> notes;
};

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// A folder of notes like the ones people keep: a title, a few formatted lines.
void writeNotes(const QString& folder, int first, int count)
{
    for (int i = first; i < first + count; ++i) {
        NoteRecord note;
        note.windowRect = {10 + i % 40 * 15, 10 + i % 30 * 12, 230 + i % 40 * 15,
                           200 + i % 30 * 12};
        note.noteTime = 1700000000 + i * 60;
        note.setTitleText(QStringLiteral("Nota %1").arg(i));
        note.body = RtfWriter::fromPlainText(
            QStringLiteral("Lembrete número %1\nComprar pão e café\nLigar para a Ana às 15h")
                .arg(i));
        QFile f(folder + NoteStore::fileName(i));
        if (!f.open(QIODevice::WriteOnly) || f.write(NoteCodec::encode(note)) < 0)
            std::fprintf(stderr, "cannot write a note\n");
    }
}

// Loads every note of the folder and waits until each is shown; returns the milliseconds.
double openAll(const NoteStore& store, Owner& owner)
{
    QElapsedTimer timer;
    timer.start();
    const QStringList errors = CNoteSerializer(store).LoadAllNotes(&owner);
    QElapsedTimer deadline;
    deadline.start();
    const auto allShown = [&owner] {
        for (CNoteDlg* note : std::as_const(owner.notes)) {
            if (!note->windowHandle() || !note->windowHandle()->isExposed())
                return false;
        }
        return true;
    };
    while (!allShown() && deadline.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    if (!errors.isEmpty())
        std::fprintf(stderr, "%d notes could not be read\n", int(errors.size()));
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    // The offscreen platform warns at every tool window it shows; the figures matter here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtWarningMsg || !text.contains(QLatin1StringView("does not support raise")))
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    platform::Settings::setFileOverride(dir.filePath(QStringLiteral("Quillpost.conf")));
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
