// Small notes stored per second (each written, flushed and given the lowest free number, as an
// arriving note is) in an empty notes folder and in one that already holds 50,000 notes. Goal:
// at least 250 notes/s with 50,000 notes, and at least 0.7 times the empty folder's rate.

#include "notes/NoteStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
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

// Notes per second for kStored notes stored by a store that starts on the folder now (its
// first name, which lists the folder, included). -1 when a note could not be stored.
double storeRate(const QString& folder)
{
    const NoteStore store(folder);
    QElapsedTimer clock;
    clock.start();
    for (int n = 0; n < kStored; ++n) {
        if (!store.SaveNote(smallNote(n))) {
            std::fprintf(stderr, "could not store a note in %s\n", qPrintable(folder));
            return -1;
        }
    }
    return kStored / (double(clock.nsecsElapsed()) / 1e9);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString empty = dir.filePath(u"empty/"_s);
    const QString full = dir.filePath(u"full/"_s);
    if (!QDir().mkpath(empty) || !QDir().mkpath(full))
        return 1;
    for (int n = 1; n <= kExisting; ++n) {
        QFile f(full + NoteStore::fileName(n));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
    }
    const double emptyRate = storeRate(empty);
    const double fullRate = storeRate(full);
    if (emptyRate < 0 || fullRate < 0)
        return 1;
    const double ratio = fullRate / emptyRate;
    std::printf("empty folder: %.0f notes/s\n", emptyRate);
    std::printf("%d notes in the folder: %.0f notes/s (%.2f x the empty folder)\n", kExisting,
                fullRate, ratio);
    const bool met = fullRate >= 250 && ratio >= 0.7;
    std::printf("goal (>= 250 notes/s and >= 0.7 x empty with %d notes): %s\n", kExisting,
                met ? "met" : "MISSED");
    return met ? 0 : 1;
}
