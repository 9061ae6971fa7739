// The longest stall of the desktop's event loop (a 1 ms timer that notes the longest gap between
// its ticks) while (a) 64 peers identify and (b) a 100 MiB note arrives from a sender on another
// thread, against the goal of under 50 ms; then what the arrival's pieces cost one by one, so
// that a miss shows what stands between. Run with QT_QPA_PLATFORM=offscreen where there is no
// display.

#include "app/CQuillpostDlg.h"
#include "contacts/CListaContatos.h"
#include "net/CCrypt.h"
#include "net/CEnviaNote.h"
#include "net/CListenSocket.h"
#include "notes/NoteCodec.h"
#include "notes/NoteStore.h"
#include "ui/MessageBox.h"
#include "ui/note/CNoteDlg.h"

#include "../tests/TestSupport.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr double kGoalMs = 50.0;
constexpr int kPeers = 64;
constexpr qsizetype kNoteBytes = 100 * 1024 * 1024;
const QString kReceiver = u"127.0.0.60"_s;
constexpr qsizetype kReadChunk = 256 * 1024; // what the responder reads at a time

template <typename F> bool waitFor(F condition, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
    return condition();
}

template <typename F> double timed(F work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e6;
}

// 64 peers from addresses of their own identify, a few rounds, from a thread of their own.
// Returns how many answers came.
int identifyPeers(quint16 port, int rounds)
{
    int answered = 0;
    std::unique_ptr<QThread> peers(QThread::create([&] {
        for (int round = 0; round < rounds; ++round) {
            std::vector<std::unique_ptr<QTcpSocket>> sockets;
            for (int i = 0; i < kPeers; ++i) {
                auto s = std::make_unique<QTcpSocket>();
                s->setProxy(QNetworkProxy::NoProxy);
                s->bind(QHostAddress(u"127.0.1.%1"_s.arg(i + 1)));
                s->connectToHost(QHostAddress(kReceiver), port);
                sockets.push_back(std::move(s));
            }
            for (int i = 0; i < kPeers; ++i) {
                QTcpSocket& s = *sockets[size_t(i)];
                if (!s.waitForConnected(3000))
                    continue;
                // A new name each round, so that every merge has something to write.
                s.write("id  PC" + QByteArray::number(i) + "-" + QByteArray::number(round));
                s.flush();
            }
            for (auto& s : sockets) {
                while (s->state() == QAbstractSocket::ConnectedState &&
                       !s->peek(64).contains('\0') && s->waitForReadyRead(3000)) {
                }
                if (s->peek(64).contains('\0'))
                    ++answered;
            }
            // Gone before the next round, so that it finds every place free.
            for (auto& s : sockets) {
                s->disconnectFromHost();
                if (s->state() != QAbstractSocket::UnconnectedState)
                    s->waitForDisconnected(1000);
            }
            QThread::msleep(300);
        }
    }));
    peers->start();
    waitFor([&] { return peers->isFinished(); }, 60000);
    peers->wait();
    return answered;
}

// The responder's way of reading, copied here to be timed: on each readyRead it reads 64 KiB
// pieces and decrypts them until the socket has nothing more. Returns the longest such turn
// in ms; *bytes is what that turn read.
double longestReadTurn(qint64* bytes)
{
    QTcpServer server;
    server.setProxy(QNetworkProxy::NoProxy);
    if (!server.listen(QHostAddress(u"127.0.0.62"_s), 0))
        return -1;
    const quint16 port = server.serverPort();
    std::unique_ptr<QThread> pump(QThread::create([port] {
        QTcpSocket s;
        s.setProxy(QNetworkProxy::NoProxy);
        s.connectToHost(QHostAddress(u"127.0.0.62"_s), port);
        if (!s.waitForConnected(3000))
            return;
        const QByteArray block(1024 * 1024, 'p');
        for (qsizetype sent = 0; sent < kNoteBytes; sent += block.size()) {
            s.write(block);
            while (s.bytesToWrite() > 0)
                s.waitForBytesWritten(3000);
        }
        s.disconnectFromHost();
        if (s.state() != QAbstractSocket::UnconnectedState)
            s.waitForDisconnected(3000);
    }));
    pump->start();
    if (!waitFor([&] { return server.hasPendingConnections(); }, 3000))
        return -1;
    QTcpSocket* socket = server.nextPendingConnection();
    std::array<quint8, 16> key{};
    Rc4Cipher cipher(key);
    QByteArray chunk(kReadChunk, Qt::Uninitialized);
    QByteArray data(kNoteBytes, Qt::Uninitialized);
    qint64 received = 0;
    double longest = 0;
    QObject::connect(socket, &QTcpSocket::readyRead, [&] {
        QElapsedTimer turn;
        turn.start();
        qint64 now = 0;
        for (;;) {
            const qint64 n = socket->read(chunk.data(), chunk.size());
            if (n <= 0)
                break;
            const qint64 k = std::min<qint64>(n, kNoteBytes - received);
            std::memcpy(data.data() + received, chunk.constData(), size_t(k));
            cipher.apply(data.data() + received, k);
            received += k;
            now += n;
        }
        const double ms = double(turn.nsecsElapsed()) / 1e6;
        if (ms > longest) {
            longest = ms;
            *bytes = now;
        }
    });
    waitFor([&] { return received >= kNoteBytes || pump->isFinished(); }, 60000);
    pump->wait();
    return longest;
}

NoteRecord bigNote()
{
    NoteRecord note;
    note.setTitleText(u"grande"_s);
    note.body = QByteArrayLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                                  "cem megas\\par}");
    QByteArray data(kNoteBytes, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(data.data()),
                                  data.size() / qsizetype(sizeof(quint32)));
    note.attachments.append(CMemoryStream::fromBytes(data, u"dados.bin"_s));
    return note;
}

void line(const char* what, double ms)
{
    std::printf("  %-58s %9.1f ms%s\n", what, ms, ms < kGoalMs ? "" : "   <- over 50 ms");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const TempEnvironment dir;
    MessageBox::setRecording(true);
    const QString folder = dir.filePath(u"notes/"_s);
    QDir().mkpath(folder);

    bench::StallMeter meter;
    std::printf("Longest stall of the event loop (goal: under %.0f ms)\n", kGoalMs);

    // (a) before: the listener alone, merging contacts on its own thread.
    {
        CListenSocket bare;
        bare.setListenAddress(QHostAddress(kReceiver));
        bare.setPort(0);
        if (!bare.Listen())
            return 1;
        meter.start();
        const int answered = identifyPeers(bare.port(), 3);
        const double stall = meter.stop();
        std::printf("  (for comparison) contacts merged on the listener's thread: %.1f ms "
                    "(%d answers)\n",
                    stall, answered);
    }

    CQuillpostDlg dlg{NoteStore(folder)};
    dlg.setAlertSound([] {});
    dlg.listenSocket()->setListenAddress(QHostAddress(kReceiver));
    dlg.listenSocket()->setPort(0);
    if (const Status s = dlg.initialize(); !s) {
        std::fprintf(stderr, "%s\n", qPrintable(s.error()));
        return 1;
    }
    const quint16 port = dlg.listenSocket()->port();
    waitFor([&] { return !dlg.isLoadingNotes(); }, 10000);

    // (a) 64 peers identify, three rounds.
    QFile::remove(CListaContatos().GetPath());
    meter.start();
    const int answered = identifyPeers(port, 3);
    waitFor([&] { return dlg.storage()->isIdle(); }, 10000);
    const double stallA = meter.stop();
    std::printf("(a) %d peers identify (3 rounds, %d answers): %.1f ms  %s\n", kPeers, answered,
                stallA, stallA < kGoalMs ? "goal met" : "GOAL MISSED");

    // (b) a 100 MiB note from a sender whose work runs on its own thread.
    const NoteRecord note = bigNote();
    CEnviaNote sender;
    sender.setPort(port);
    sender.setLocalAddress(QHostAddress(u"127.0.0.61"_s));
    int code = -1;
    QObject::connect(&sender, &CEnviaNote::finished, &app, [&code](int c) { code = c; });
    // When the window thread is done with the arrival, and when the storage thread reports.
    double arrived = -1, stored = -1;
    QObject::connect(dlg.listenSocket(), &CListenSocket::noteReceived, &app,
                     [&] { arrived = meter.now(); });
    QObject::connect(dlg.storage(), &StorageWorker::outcomesReady, &app,
                     [&] { stored = meter.now(); });
    QElapsedTimer took;
    took.start();
    meter.start();
    sender.SendNote(note, {kReceiver}, false);
    waitFor([&] { return code >= 0; }, 120000);
    const double stallB = meter.stop();
    std::printf("(b) a %lld MiB note arrives (%s in %.1f s): %.1f ms  %s\n",
                qlonglong(kNoteBytes >> 20), code == 0 ? "delivered" : "NOT delivered",
                double(took.elapsed()) / 1000.0, stallB,
                stallB < kGoalMs ? "goal met" : "GOAL MISSED");
    std::printf("    the longest stall began at %.1f ms; the note was handled by %.1f ms and "
                "last reported on disk at %.1f ms\n",
                meter.longestBegan(), arrived, stored);

    // Where the time of an arrival goes; each piece measured on its own.
    std::printf("Pieces of a %lld MiB arrival:\n", qlonglong(kNoteBytes >> 20));
    std::array<quint8, 16> key{};
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = quint8(i * 37 + 1);
    Rc4Cipher cipher(key);
    QByteArray chunk(kReadChunk, 'x');
    double worstChunk = 0;
    const double allChunks = timed([&] {
        for (qsizetype at = 0; at < kNoteBytes; at += chunk.size())
            worstChunk =
                std::max(worstChunk, timed([&] { cipher.apply(chunk.data(), chunk.size()); }));
    });
    line("decrypt, one 256 KiB read (the longest) [listener thread]", worstChunk);
    line("decrypt, all of it, in reads spread over the transfer", allChunks);
    QByteArray big(kNoteBytes, 'x');
    line("decrypt, 100 MiB in one read (the worst a read could bring)",
         timed([&] { cipher.apply(big.data(), big.size()); }));
    qint64 turnBytes = 0;
    const double turn = longestReadTurn(&turnBytes);
    std::printf("  %-58s %9.1f ms%s\n    (it read %.1f MiB: the loop reads until the socket is "
                "empty, and a fast sender keeps it full) [listener thread]\n",
                "one turn of the responder's read loop, the longest", turn,
                turn < kGoalMs ? "" : "   <- over 50 ms", double(turnBytes) / (1024.0 * 1024.0));
    big = QByteArray();
    const QByteArray encoded = NoteCodec::encode(note);
    line("NoteCodec::decode of the whole payload (the responder streams it)",
         timed([&] { (void)NoteCodec::decode(encoded); }));
    CNoteDlg* window = nullptr;
    line("the window made and filled [window thread]", timed([&] {
             window = CNoteDlg::NewNoteWindow(&dlg, false);
             window->setRecord(note);
         }));
    NoteRecord snapshot;
    line("the record copied for the storage thread [window thread]",
         timed([&] { snapshot = window->record(); }));
    window->CloseNote();
    line("the write with its flush [storage thread]",
         timed([&] { (void)NoteStore(folder).SaveNote(snapshot, folder + u"bench.note"_s); }));
    std::printf("Pieces marked [window thread] are what the event loop waits on; the rest runs "
                "beside it (the listener has a thread of its own).\n");
    QFile load(u"/proc/loadavg"_s);
    if (load.open(QIODevice::ReadOnly))
        std::printf("Load average while measuring (%d cores): %s", QThread::idealThreadCount(),
                    load.readAll().constData());
    return 0;
}
