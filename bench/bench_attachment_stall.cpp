// The longest stall of the desktop's event loop (a 1 ms timer that notes the longest gap between
// its ticks) while a large file is dropped on a note and while that attachment is saved to a
// folder from the Attachments dialog, each against the same disk work done on the window thread
// itself (reading the file whole, writing the attachment), as it was once done. The file is read
// from the page cache after the first pass, so the figures are the least a slow disk or a network
// folder would cost. Run with QT_QPA_PLATFORM=offscreen where there is no display.

#include "ui/FileDialogs.h"
#include "ui/MessageBox.h"
#include "ui/dialogs/CAnexosDlg.h"
#include "ui/note/CNoteDlg.h"

#include "../tests/TestSupport.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kFileBytes = qint64(256) << 20;

bool writeLargeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < piece.size(); ++i)
        piece[i] = char(i * 131 + 7);
    for (qint64 written = 0; written < kFileBytes; written += piece.size()) {
        if (file.write(piece) != piece.size())
            return false;
    }
    return true;
}

template <typename F> double stallOf(bench::StallMeter& meter, F work)
{
    meter.start();
    bench::wait(20); // the meter's first ticks
    work();
    bench::wait(20);
    return meter.stop();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const TempEnvironment dir;
    MessageBox::setRecording(true);
    const QString file = dir.filePath(u"grande.bin"_s);
    const QString saved = dir.filePath(u"saved"_s);
    QDir().mkpath(saved);
    if (!writeLargeFile(file)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(file));
        return 1;
    }
    bench::StallMeter meter;
    std::printf("Longest stall of the event loop with a %lld MiB attachment\n",
                qlonglong(kFileBytes >> 20));

    std::unique_ptr<CNoteDlg> note(CNoteDlg::NewNoteWindow(nullptr, false));
    const double readHere = stallOf(meter, [&] {
        QFile in(file);
        if (in.open(QIODevice::ReadOnly))
            note->m_attachments.append(CMemoryStream::fromBytes(in.readAll(), u"x"_s));
    });
    note->m_attachments.clear();
    const double dropped = stallOf(meter, [&] { note->AddDroppedFiles({file}); });
    std::printf("  %-52s %9.1f ms\n", "dropped on a note, read on the window thread (before)",
                readHere);
    std::printf("  %-52s %9.1f ms\n", "dropped on a note, read off it (now)", dropped);

    const double writeHere = stallOf(
        meter, [&] { (void)note->m_attachments.at(0).WriteToFile(saved + u"/here.bin"_s, false); });
    CAnexosDlg dialog(note.get());
    dialog.list()->item(0)->setSelected(true);
    FileDialogs::setNextDirectory(saved);
    const double save = stallOf(meter, [&] { dialog.OnSave(); });
    std::printf("  %-52s %9.1f ms\n", "saved to a folder, on the window thread (before)",
                writeHere);
    std::printf("  %-52s %9.1f ms\n", "saved to a folder, off it (now)", save);
    const bool whole = QFile(saved + u"/grande.bin"_s).size() == kFileBytes &&
                       note->m_attachments.size() == 1 && MessageBox::recorded().isEmpty();
    std::printf("%s\n", whole ? "every byte arrived" : "SOMETHING WAS LOST");
    return whole ? 0 : 1;
}
