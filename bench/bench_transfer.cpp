// Large notes, side by side in one run:
// - end to end, from the start of `quillpost send` to the note stored and flushed to the disk
//   by `quillpost --headless` on loopback, for a 100 MiB and a 1 GiB attachment, beside a
//   plain loopback socket copy and RC4 alone over as many bytes;
// - the peak resident memory of each side;
// - opening 200 notes at the start of the desktop program when 10 of them carry 100 MiB
//   attachments, beside the same 200 notes without.
// Runs on a free port of its own. `bench_transfer 100` runs the 100 MiB transfer only.

#include "BenchSupport.h"

#include "net/CCrypt.h"
#include "platform/ReadOnlyFile.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace bench;

namespace {

constexpr qint64 kMiB = qint64(1) << 20;
constexpr qsizetype kBlock = 1 << 20;
const char* const kReceiver = "127.0.0.12";
const char* const kSender = "127.0.0.13";

// One MiB of random bytes; files and baselines are made of it, each block a little different.
QByteArray randomBlock()
{
    QByteArray block(kBlock, Qt::Uninitialized);
    QRandomGenerator(42).fillRange(reinterpret_cast<quint32*>(block.data()), kBlock / 4);
    return block;
}

bool writeAttachment(const QString& path, qint64 size, QByteArray block)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (qint64 at = 0; at < size; at += kBlock) {
        block[0] = char(at / kBlock); // no two blocks alike
        if (f.write(block.constData(), std::min<qint64>(kBlock, size - at)) < 0)
            return false;
    }
    return f.flush();
}

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress(QString::fromLatin1(kReceiver)), 0) ? probe.serverPort() : 0;
}

// A plain copy of size bytes through a loopback TCP connection, 1 MiB a call on each side.
double loopbackCopy(qint64 size, const QByteArray& block)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    ::inet_pton(AF_INET, kReceiver, &at.sin_addr);
    socklen_t length = sizeof at;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
        ::close(listener);
        return 0;
    }
    QThread* reader = QThread::create([listener, size] {
        const int c = ::accept(listener, nullptr, nullptr);
        QByteArray buffer(kBlock, Qt::Uninitialized);
        for (qint64 got = 0; got < size;) {
            const ssize_t n = ::recv(c, buffer.data(), size_t(kBlock), 0);
            if (n <= 0)
                break;
            got += n;
        }
        ::close(c);
    });
    reader->start();
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    QElapsedTimer clock;
    clock.start();
    if (::connect(client, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) {
        for (qint64 sent = 0; sent < size;) {
            const ssize_t n =
                ::send(client, block.constData(), size_t(std::min<qint64>(kBlock, size - sent)), 0);
            if (n <= 0)
                break;
            sent += n;
        }
    }
    ::shutdown(client, SHUT_WR);
    reader->wait();
    const qint64 ns = clock.nsecsElapsed();
    delete reader;
    ::close(client);
    ::close(listener);
    return mbPerSecond(size, ns);
}

double rc4Alone(qint64 size, QByteArray block)
{
    Rc4Cipher rc4(std::array<quint8, 16>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    block.detach(); // the copy is made before the clock starts
    QElapsedTimer clock;
    clock.start();
    for (qint64 at = 0; at < size; at += kBlock)
        rc4.apply(block.data(), qsizetype(std::min<qint64>(kBlock, size - at)));
    return mbPerSecond(size, clock.nsecsElapsed());
}

struct Transfer
{
    qint64 ns = 0;          // send started to note stored
    qint64 senderPeak = -1; // bytes
    qint64 receiverPeak = -1;
    qint64 receiverIdle = -1;
    QString error;
};

Transfer endToEnd(const QString& dir, const QString& attachment)
{
    Transfer t;
    const QString port = QString::number(freePort());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QUILLPOST_SETTINGS"_s, dir + u"/q.conf"_s);
    env.insert(u"QUILLPOST_DATA_DIR"_s, dir);
    QProcess receiver;
    receiver.setProcessEnvironment(env);
    receiver.start(QStringLiteral(QUILLPOST_BINARY),
                   {u"--headless"_s, u"--bind"_s, QString::fromLatin1(kReceiver), u"--port"_s, port,
                    u"--notes-dir"_s, dir + u"/notes"_s});
    if (!receiver.waitForStarted(5000) || !receiver.waitForReadyRead(10000)) {
        t.error = u"the receiver did not start: "_s +
                  QString::fromLocal8Bit(receiver.readAllStandardError());
        return t;
    }
    receiver.readLine();
    const QString receiverPid = QString::number(receiver.processId());
    t.receiverIdle = procStatus(receiverPid, "VmHWM");

    QProcess sender;
    sender.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    sender.start(QStringLiteral(QUILLPOST_BINARY),
                 {u"send"_s, u"--bind"_s, QString::fromLatin1(kSender), u"--to"_s,
                  QString::fromLatin1(kReceiver), u"--port"_s, port, u"--attach"_s, attachment,
                  u"bench"_s});
    const QString senderPid =
        sender.waitForStarted(5000) ? QString::number(sender.processId()) : QString();
    // The note counts as arrived when the receiver reports it stored (named and flushed). The
    // sender's high-water mark is sampled while it runs; it only grows.
    while (!receiver.canReadLine() && clock.elapsed() < 600000) {
        receiver.waitForReadyRead(5);
        if (sender.state() == QProcess::Running)
            t.senderPeak = std::max(t.senderPeak, procStatus(senderPid, "VmHWM"));
    }
    t.ns = clock.nsecsElapsed();
    const QByteArray line = receiver.readLine();
    t.receiverPeak = procStatus(receiverPid, "VmHWM");
    while (sender.state() == QProcess::Running && !sender.waitForFinished(5))
        t.senderPeak = std::max(t.senderPeak, procStatus(senderPid, "VmHWM"));
    receiver.terminate();
    receiver.waitForFinished(5000);
    if (sender.exitCode() != 0 || line.isEmpty())
        t.error = u"the send failed: "_s + QString::fromLocal8Bit(sender.readAllStandardOutput() +
                                                                  sender.readAllStandardError() +
                                                                  receiver.readAllStandardError());
    return t;
}

// Opening 200 notes, 10 of which carry an attachment of attachmentMiB; best of three.
double startup(const QString& dir, int attachmentMiB, const QString& attachment)
{
    const QString folder = dir + u"/startup-%1/"_s.arg(attachmentMiB);
    QDir().mkpath(folder);
    writeNotes(folder, 1, 200);
    if (attachmentMiB > 0) {
        const NoteStore store(folder);
        Result<std::shared_ptr<const platform::ReadOnlyFile>> file =
            platform::ReadOnlyFile::open(attachment);
        if (!file)
            return -1;
        for (int i = 1; i <= 200; i += 20) {
            NoteRecord note = everydayNote(i);
            note.attachments = {
                CMemoryStream::fromFile(*file, 0, quint32((*file)->size()), u"grande.bin"_s)};
            if (!store.SaveNote(note, folder + NoteStore::fileName(i)))
                return -1;
        }
    }
    double best = 1e18;
    for (int run = 0; run < 3; ++run) {
        Owner owner;
        best = std::min(best, openAll(NoteStore(folder), owner));
    }
    QDir(folder).removeRecursively();
    return best;
}

} // namespace

int main(int argc, char* argv[])
{
    quietOffscreen();
    QApplication app(argc, argv);
    QTemporaryDir dir(QDir::currentPath() + u"/bench-transfer-XXXXXX"_s);
    platform::Settings::setFileOverride(dir.filePath(u"Quillpost.conf"_s));
    const QByteArray block = randomBlock();
    QList<qint64> sizes{100 * kMiB, 1024 * kMiB};
    if (app.arguments().size() > 1)
        sizes = {app.arguments().at(1).toLongLong() * kMiB};

    std::printf("bench_transfer: one note with a large attachment, loopback, free port\n");
    std::printf("  %-9s %12s %12s %14s %9s %14s %14s\n", "size", "copy MB/s", "RC4 MB/s",
                "end to end", "slower/e2e", "sender peak", "receiver peak");
    for (const qint64 size : sizes) {
        const QString attachment = dir.path() + u"/attachment.bin"_s;
        if (!writeAttachment(attachment, size, block)) {
            std::printf("cannot write %s\n", qPrintable(attachment));
            return 1;
        }
        const double copy = loopbackCopy(size, block);
        const double rc4 = rc4Alone(size, block);
        const Transfer t = endToEnd(dir.path(), attachment);
        QDir(dir.path() + u"/notes"_s).removeRecursively();
        if (!t.error.isEmpty()) {
            std::printf("%s\n", qPrintable(t.error));
            return 1;
        }
        const double e2e = mbPerSecond(size, t.ns);
        std::printf("  %5lld MiB %12.1f %12.1f %9.1f MB/s %8.2f x %10.1f MiB %10.1f MiB\n",
                    static_cast<long long>(size / kMiB), copy, rc4, e2e, std::min(copy, rc4) / e2e,
                    double(t.senderPeak) / kMiB, double(t.receiverPeak) / kMiB);
        std::printf("            (%.0f ms end to end; receiver idle %.1f MiB)\n", t.ns / 1e6,
                    double(t.receiverIdle) / kMiB);
    }
    std::printf("  goals: slower/e2e < 1.5 x; each side's peak < 64 MiB for 1 GiB\n");

    // Start-up: the attachments stay in their files, so they cost nothing to open.
    const QString attachment = dir.path() + u"/startup.bin"_s;
    if (!writeAttachment(attachment, 100 * kMiB, block))
        return 1;
    {
        Owner warm; // fonts, styles and caches a first window brings in
        CNoteDlg::NewNoteWindow(&warm, true);
        QCoreApplication::processEvents();
    }
    const double plain = startup(dir.path(), 0, attachment);
    const double heavy = startup(dir.path(), 100, attachment);
    std::printf("start-up: open 200 notes until shown (%s)\n",
                qPrintable(QGuiApplication::platformName()));
    std::printf("  without attachments          %8.1f ms\n", plain);
    std::printf("  10 with 100 MiB attachments  %8.1f ms  = %.2f x (goal < 1.5 x)\n", heavy,
                heavy / plain);
    return 0;
}
