// Honest receivers on slow links, against the sender's patience with the settings' defaults
// ("TempoLimiteLeitura" 10 s without progress, "TempoEsperaConfirmacao" 60 s for the close):
// one that reads at 64 KiB/s must get a 16 MiB note reported delivered; one that stops reading
// for good must be reported not delivered within the read time-out of the last progress; one
// that closes 30 s after the last byte must be reported delivered. All three run at once; the
// slowest takes over four minutes.

#include "../tests/TestSupport.h"
#include "../tests/net/ThrottledReceiver.h"

#include "net/CEnviaNote.h"
#include "net/NetSettings.h"
#include "notes/NoteCodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kAll = std::numeric_limits<qint64>::max();

struct Case
{
    Case(const char* what, ThrottledReceiver::Behaviour behaviour, qint64 noteBytes, bool delivered)
        : what(what), behaviour(behaviour), noteBytes(noteBytes), delivered(delivered)
    {
    }
    const char* what;
    ThrottledReceiver::Behaviour behaviour;
    qint64 noteBytes;
    bool delivered; // the goal
    std::unique_ptr<ThrottledReceiver> receiver;
    std::unique_ptr<CEnviaNote> sender;
    int code = -1;
    QString reason;
    qint64 endedMs = -1;
    qint64 sinceLastByteMs = -1; // the receiver's last payload byte, when the sender gave up
};

NoteRecord noteOf(qint64 bytes)
{
    NoteRecord note;
    note.setTitleText(u"slow link"_s);
    note.body = QByteArrayLiteral("{\\rtf1\\ansi hello}");
    QByteArray data(qsizetype(bytes), Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char((i * 7919) >> 5);
    note.attachments.append(CMemoryStream::fromBytes(data, u"big.bin"_s));
    return note;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const TempEnvironment dir;
    const NetSettings settings = NetSettings::load();
    std::printf("TempoLimiteLeitura %d ms, TempoEsperaConfirmacao %d ms\n", settings.readTimeoutMs,
                settings.confirmTimeoutMs);

    Case cases[] = {
        Case("reads at 64 KiB/s, 16 MiB note", {64 * 1024, kAll, 0}, 16 << 20, true),
        Case("stops reading for good after 1 MiB, 16 MiB note", {0, 1 << 20, 0}, 16 << 20, false),
        Case("closes 30 s after the last byte, 64 KiB note", {0, kAll, 30000}, 64 << 10, true),
    };
    QElapsedTimer clock;
    clock.start();
    const QHostAddress at(u"127.0.0.50"_s);
    int running = 0;
    for (Case& c : cases) {
        c.receiver = std::make_unique<ThrottledReceiver>(at, c.behaviour);
        if (!c.receiver->isListening()) {
            std::fprintf(stderr, "cannot listen on %s\n", qPrintable(at.toString()));
            return 1;
        }
        c.sender = std::make_unique<CEnviaNote>();
        c.sender->setPort(c.receiver->port());
        c.sender->setLocalHostName(u"BENCH"_s);
        QObject::connect(c.sender.get(), &CEnviaNote::recipientFailed, &app,
                         [&c](const QString&, const QString& why) { c.reason = why; });
        QObject::connect(c.sender.get(), &CEnviaNote::finished, &app,
                         [&c, &clock, &running](int code) {
                             c.code = code;
                             c.endedMs = clock.elapsed();
                             c.sinceLastByteMs = c.receiver->sinceLastByte();
                             --running;
                         });
        c.sender->SendNote(noteOf(c.noteBytes), {at.toString()}, false);
        ++running;
    }
    QElapsedTimer limit;
    limit.start();
    while (running > 0 && limit.elapsed() < 15 * 60 * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);

    bool met = true;
    for (const Case& c : cases) {
        const bool delivered = c.code == 0;
        bool ok = delivered == c.delivered;
        std::printf("%s: %s after %.1f s", c.what, delivered ? "entregue" : "não entregue",
                    double(c.endedMs) / 1000.0);
        if (!delivered)
            std::printf(" (%s)", qPrintable(c.reason));
        if (!c.delivered) {
            // "Within the read time-out of the last progress": the last byte the receiver
            // took is the last progress the sender could see, give or take its own polling.
            ok = ok && c.sinceLastByteMs >= 0 && c.sinceLastByteMs <= settings.readTimeoutMs + 1000;
            std::printf(", %.1f s after the receiver took its last byte",
                        double(c.sinceLastByteMs) / 1000.0);
        } else {
            std::printf(", receiver took %lld of %lld bytes",
                        static_cast<long long>(c.receiver->payloadBytes()),
                        static_cast<long long>(4 + NoteCodec::encodedSize(noteOf(c.noteBytes))));
        }
        std::printf(": goal %s\n", ok ? "met" : "MISSED");
        met = met && ok;
    }
    return met ? 0 : 1;
}
