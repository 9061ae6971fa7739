// Sends one note with a 100 MiB attachment from `quillpost send` to `quillpost --headless` on
// loopback and prints the end-to-end rate and each side's peak memory, beside two baselines:
// a plain loopback socket copy of the same bytes and RC4 alone over them.

#include "net/CCrypt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kPayload = 100 * 1024 * 1024;
constexpr qsizetype kChunk = 256 * 1024;
const QString kReceiver = u"127.0.0.12"_s;
const QString kSender = u"127.0.0.13"_s;
constexpr quint16 kPort = 32661;

double mbPerSecond(qsizetype bytes, qint64 ns)
{
    return double(bytes) / (1024.0 * 1024.0) / (double(ns) / 1e9);
}

// The high-water mark of a running process's resident memory, in bytes (Linux).
qint64 peakResident(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

double loopbackCopy(const QByteArray& data)
{
    QTcpServer server;
    if (!server.listen(QHostAddress(kReceiver), 0))
        return 0;
    const quint16 port = server.serverPort();
    server.close();
    qint64 receivedNs = 0;
    QThread* reader = QThread::create([&] {
        QTcpServer s;
        s.listen(QHostAddress(kReceiver), port);
        if (!s.waitForNewConnection(10000))
            return;
        QTcpSocket* c = s.nextPendingConnection();
        QByteArray buffer(kChunk, Qt::Uninitialized);
        qsizetype got = 0;
        QElapsedTimer clock;
        clock.start();
        while (got < data.size() && (c->bytesAvailable() > 0 || c->waitForReadyRead(10000)))
            got += c->read(buffer.data(), kChunk);
        receivedNs = clock.nsecsElapsed();
    });
    reader->start();
    QThread::msleep(100);
    QTcpSocket client;
    client.connectToHost(QHostAddress(kReceiver), port);
    if (!client.waitForConnected(5000))
        return 0;
    QElapsedTimer clock;
    clock.start();
    for (qsizetype at = 0; at < data.size(); at += kChunk) {
        client.write(data.constData() + at, std::min(kChunk, data.size() - at));
        while (client.bytesToWrite() > 1024 * 1024)
            client.waitForBytesWritten(10000);
    }
    while (client.bytesToWrite() > 0)
        client.waitForBytesWritten(10000);
    reader->wait();
    const qint64 ns = clock.nsecsElapsed();
    delete reader;
    Q_UNUSED(receivedNs);
    return mbPerSecond(data.size(), ns);
}

double rc4Alone(QByteArray data)
{
    Rc4Cipher rc4(std::array<quint8, 16>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    data.detach(); // the copy is made before the clock starts
    QElapsedTimer clock;
    clock.start();
    for (qsizetype at = 0; at < data.size(); at += kChunk)
        rc4.apply(data.data() + at, std::min(kChunk, data.size() - at));
    return mbPerSecond(data.size(), clock.nsecsElapsed());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    QByteArray data(kPayload, Qt::Uninitialized);
    QRandomGenerator rng(42);
    rng.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    const QString file = dir.path() + u"/attachment.bin"_s;
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
            out << "cannot write " << file << '\n';
            return 1;
        }
    }

    const double copy = loopbackCopy(data);
    const double rc4 = rc4Alone(data);
    data = QByteArray(); // the processes below are measured, not this one

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QUILLPOST_SETTINGS"_s, dir.path() + u"/q.conf"_s);
    env.insert(u"QUILLPOST_DATA_DIR"_s, dir.path());
    QProcess receiver;
    receiver.setProcessEnvironment(env);
    receiver.start(QStringLiteral(QUILLPOST_BINARY), {u"--headless"_s, u"--bind"_s, kReceiver,
                                                      u"--notes-dir"_s, dir.path() + u"/notes"_s});
    if (!receiver.waitForStarted(5000) || !receiver.waitForReadyRead(10000)) {
        out << "the receiver did not start: " << receiver.readAllStandardError() << '\n';
        return 1;
    }
    receiver.readLine();
    const qint64 idle = peakResident(receiver.processId());

    QProcess sender;
    sender.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    sender.start(QStringLiteral(QUILLPOST_BINARY), {u"send"_s, u"--bind"_s, kSender, u"--to"_s,
                                                    kReceiver, u"--attach"_s, file, u"bench"_s});
    qint64 senderPeak = -1;
    const qint64 senderPid = sender.waitForStarted(5000) ? sender.processId() : 0;
    // The note counts as arrived when the receiver reports it stored. The sender's high-water
    // mark is sampled while it runs (a child's own accounting would count the memory of this
    // process, which it shares until it starts the program).
    while (!receiver.canReadLine() && clock.elapsed() < 120000) {
        receiver.waitForReadyRead(5);
        if (sender.state() == QProcess::Running)
            senderPeak = std::max(senderPeak, peakResident(senderPid));
    }
    const qint64 endToEndNs = clock.nsecsElapsed();
    const QByteArray line = receiver.readLine();
    const qint64 receiverPeak = peakResident(receiver.processId());
    sender.waitForFinished(60000);
    const qint64 senderNs = clock.nsecsElapsed();
    receiver.terminate();
    receiver.waitForFinished(5000);

    if (sender.exitCode() != 0 || line.isEmpty()) {
        out << "the send failed: " << sender.readAllStandardOutput()
            << sender.readAllStandardError() << receiver.readAllStandardError() << '\n';
        return 1;
    }
    const double endToEnd = mbPerSecond(kPayload, endToEndNs);
    const double slower = std::min(copy, rc4);
    const double mib = 1024.0 * 1024.0;
    out << Qt::fixed;
    out.setRealNumberPrecision(1);
    out << "bench_transfer: one note with a 100 MiB attachment over loopback\n";
    out << "  plain loopback socket copy : " << copy << " MB/s\n";
    out << "  RC4 alone                  : " << rc4 << " MB/s\n";
    out << "  end to end (send -> stored): " << endToEnd << " MB/s  (" << double(endToEndNs) / 1e6
        << " ms; sender exited after " << double(senderNs) / 1e6 << " ms)\n";
    out.setRealNumberPrecision(2);
    out << "  slower baseline / end to end: " << slower / endToEnd << " x (goal < 1.5)\n";
    out << "  receiver peak memory       : " << double(receiverPeak) / mib
        << " MiB = " << double(receiverPeak) / double(kPayload) << " x payload (idle "
        << double(idle) / mib << " MiB; above idle " << double(receiverPeak - idle) / kPayload
        << " x; goal < 2.2)\n";
    out << "  sender peak memory         : " << double(senderPeak) / mib
        << " MiB = " << double(senderPeak) / double(kPayload) << " x payload (goal < 2.2)\n";
    return 0;
}
