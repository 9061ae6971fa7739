// Prints the note codec's throughput on a note with a 64 MiB attachment beside a plain memcpy of
// the same bytes, and the time and peak memory to load 1,000 small notes.
#include "notes/NoteCodec.h"
#include "notes/NoteStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace {

// Converts a byte count and a duration into MiB per second; for example 64 MiB in 500,000,000 ns
// gives 64 / 0.5 = 128.
double mbPerSecond(qint64 bytes, qint64 nanoseconds)
{
    return (double(bytes) / (1024.0 * 1024.0)) / (double(nanoseconds) / 1e9);
}

// ru_maxrss is the process's peak resident set size, in kilobytes on Linux. It only ever grows, so
// the difference of two calls shows how far the peak rose between them.
long peakKiB()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs f the given number of times and returns the shortest time in nanoseconds. best starts at -1
// so the first run always sets it, and zero runs return -1.
template <typename F> qint64 bestOf(int runs, F&& f)
{
    qint64 best = -1;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        const qint64 ns = t.nsecsElapsed();
        if (best < 0 || ns < best)
            best = ns;
    }
    return best;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    constexpr qsizetype kAttachment = 64 * 1024 * 1024;

    // Small notes first, so that the peak memory figure is theirs alone.
    QTemporaryDir dir;
    NoteRecord small;
    small.setTitleText(QStringLiteral("Lembrete"));
    small.body = QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss MS Sans "
                            "Serif;}}\\viewkind4\\uc1\\pard\\f0\\fs16 Comprar p\\'e3o\\par}");
    // Encoded once and written to files 1 to 1000 under NoteStore::fileName, so the store lists
    // them as its notes.
    const QByteArray smallBytes = NoteCodec::encode(small);
    for (int i = 1; i <= 1000; ++i) {
        QFile f(dir.path() + QStringLiteral("/") + NoteStore::fileName(i));
        if (!f.open(QIODevice::WriteOnly) || f.write(smallBytes) != smallBytes.size())
            return 1;
    }
    // Taken after the files are written, so the growth printed below counts only the loading.
    const long before = peakKiB();
    NoteStore store(dir.path());
    QList<NoteRecord> loaded;
    QElapsedTimer t;
    t.start();
    for (const QString& path : store.noteFiles()) {
        Result<NoteRecord> r = store.LoadNote(path);
        if (!r)
            return 1;
        // Every record stays in loaded until the figures print, so the peak reflects all 1000
        // notes held at once.
        loaded.append(std::move(r).value());
    }
    const qint64 loadNs = t.nsecsElapsed();
    std::printf("load 1000 small notes (%lld bytes each): %.1f ms, peak memory %.1f MiB "
                "(grew %.1f MiB)\n",
                static_cast<long long>(smallBytes.size()), double(loadNs) / 1e6,
                double(peakKiB()) / 1024.0, double(peakKiB() - before) / 1024.0);

    NoteRecord big = small;
    QByteArray payload(kAttachment, Qt::Uninitialized);
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 131);
    big.attachments = {CMemoryStream::fromBytes(payload, QStringLiteral("grande.bin"))};

    QByteArray encoded;
    // encoded is reassigned on each run, and the last run's bytes feed the decode and both copies.
    const qint64 encodeNs = bestOf(5, [&] { encoded = NoteCodec::encode(big); });
    qsizetype decodedSize = 0;
    const qint64 decodeNs = bestOf(5, [&] {
        Result<NoteRecord> r = NoteCodec::decode(encoded);
        // Holds the decoded attachment's length, or -1 when decoding fails. The check below exits
        // with 1 before any figures print unless it equals kAttachment.
        decodedSize = r ? r->attachments.first().GetLength() : -1;
    });
    // Allocated outside the timed call, so after the first run the copy lands in pages already
    // touched; keeping the best of five reports that warm case.
    QByteArray copy(encoded.size(), Qt::Uninitialized);
    const qint64 memcpyNs =
        bestOf(5, [&] { std::memcpy(copy.data(), encoded.constData(), size_t(copy.size())); });
    // The codec writes into a fresh buffer each time, so the fair baseline allocates too.
    const qint64 freshNs = bestOf(5, [&] {
        // Allocated and freed inside each run, so the timing includes the allocation.
        QByteArray fresh(encoded.size(), Qt::Uninitialized);
        std::memcpy(fresh.data(), encoded.constData(), size_t(fresh.size()));
    });
    if (decodedSize != kAttachment)
        return 1;
    std::printf("note with a 64 MiB attachment (%lld bytes):\n",
                static_cast<long long>(encoded.size()));
    std::printf("  encode                      %8.0f MB/s\n",
                mbPerSecond(encoded.size(), encodeNs));
    std::printf("  decode                      %8.0f MB/s\n",
                mbPerSecond(encoded.size(), decodeNs));
    std::printf("  memcpy into a warm buffer   %8.0f MB/s\n",
                mbPerSecond(encoded.size(), memcpyNs));
    std::printf("  memcpy into a fresh buffer  %8.0f MB/s\n", mbPerSecond(encoded.size(), freshNs));
    return 0;
}
