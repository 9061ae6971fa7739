// Small notes stored per second (each written, flushed and given the lowest free number, as an
// arriving note is) in an empty notes folder and in one that already holds 50,000 notes. Goal:
// at least 250 notes/s with 50,000 notes, and at least 0.7 times the empty folder's rate.

#include "notes/NoteStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int kExisting = 50'000;
constexpr int kStored = 1'000;

NoteRecord smallNote(int n)
{
    NoteRecord note;
    note.setTitleText(u"note %1"_s.arg(n));
    note.body = QByteArrayLiteral("{\\rtf1\\ansi a small note}");
    return note;
}

struct Rate
{
    double firstMs = -1;   // the first note, which lists the folder
    double perSecond = -1; // the notes after it
};

// Stores kStored notes with a store that starts on the folder now; perSecond stays -1 when a
// note could not be stored.
Rate storeRate(const QString& folder)
{
    const NoteStore store(folder);
    Rate rate;
    QElapsedTimer clock;
    clock.start();
    for (int n = 0; n < kStored; ++n) {
        if (!store.SaveNote(smallNote(n))) {
            std::fprintf(stderr, "could not store a note in %s\n", qPrintable(folder));
            return rate;
        }
        if (n == 0) {
            rate.firstMs = double(clock.nsecsElapsed()) / 1e6;
            clock.restart();
        }
    }
    rate.perSecond = (kStored - 1) / (double(clock.nsecsElapsed()) / 1e9);
    return rate;
}

// Both rates in a fresh folder under root; false when a folder could not be made or filled.
bool measure(const QString& root, const char* where)
{
    QTemporaryDir dir(root + u"/quillpost-bench-XXXXXX"_s);
    const QString empty = dir.filePath(u"empty/"_s);
    const QString full = dir.filePath(u"full/"_s);
    if (!dir.isValid() || !QDir().mkpath(empty) || !QDir().mkpath(full))
        return false;
    for (int n = 1; n <= kExisting; ++n) {
        QFile f(full + NoteStore::fileName(n));
        if (!f.open(QIODevice::WriteOnly))
            return false;
    }
    const Rate emptyRate = storeRate(empty);
    const Rate fullRate = storeRate(full);
    if (emptyRate.perSecond < 0 || fullRate.perSecond < 0)
        return false;
    const double ratio = fullRate.perSecond / emptyRate.perSecond;
    std::printf("%s: empty folder %.0f notes/s (first note %.1f ms); %d notes in the folder "
                "%.0f notes/s (first note, listing the folder, %.1f ms): %.2f x the empty "
                "folder\n",
                where, emptyRate.perSecond, emptyRate.firstMs, kExisting, fullRate.perSecond,
                fullRate.firstMs, ratio);
    const bool met = fullRate.perSecond >= 250 && ratio >= 0.7;
    std::printf("%s: goal (>= 250 notes/s and >= 0.7 x empty with %d notes): %s\n", where,
                kExisting, met ? "met" : "MISSED");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The disk's flushes bound both rates; a memory file system shows what naming costs.
    if (!measure(QDir::tempPath(), "temporary folder"))
        return 1;
    if (QFileInfo(u"/dev/shm"_s).isWritable() && !measure(u"/dev/shm"_s, "memory file system"))
        return 1;
    return 0;
}
