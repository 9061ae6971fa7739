// 64 connections from one address trickle a byte per second into a receiver on loopback while
// a legitimate sender from another address sends a note; prints how long that send took,
// whether it was served within the goal of 2 s, and what became of the slow connections.

#include "../tests/TestSupport.h"
#include "BenchSupport.h"
#include "net/CEnviaNote.h"
#include "net/CListenSocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using bench::wait;
using bench::waitFor;

// Receiver, slow peers and legitimate sender each use their own loopback address, so any
// per-address limit on the slow peers never covers the legitimate sender.
const QHostAddress kReceiver{u"127.0.0.40"_s};
const QHostAddress kAttacker{u"127.0.0.41"_s};
const QString kLegitimate = u"127.0.0.42"_s;
constexpr int kSlowPeers = 64;
constexpr int kRounds = 3;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const TempEnvironment dir;

    CListenSocket receiver;
    receiver.setListenAddress(kReceiver);
    // Port 0 leaves the choice to the system; later code connects to receiver.port().
    receiver.setPort(0);
    receiver.setHostName(u"BENCH"_s);
    if (const Status s = receiver.Listen(); !s) {
        std::fprintf(stderr, "%s\n", qPrintable(s.error()));
        return 1;
    }
    int notes = 0;
    QObject::connect(&receiver, &CListenSocket::noteReceived, &receiver, [&] { ++notes; });

    // The slow peers: each sends one byte of an identification per second, forever.
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < kSlowPeers; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        // Bound before connecting, so every slow connection comes from kAttacker.
        s->bind(kAttacker, 0);
        s->connectToHost(kReceiver, receiver.port());
        slow.push_back(std::move(s));
    }
    QTimer trickle;
    std::printf("per-address cap and stage deadlines from the settings' defaults\n");
    // Each tick sends the byte at tick % 28. The 28-byte text takes 28 s to go out once, then
    // starts over.
    const QByteArray request = "id  SLOWSLOWSLOWSLOWSLOWSLOW";
    int tick = 0;
    int reconnects = 0;
    // Connected sockets send one byte and unconnected ones rebind and reconnect, counted in
    // reconnects. Sockets that are still connecting or closing are left alone.
    QObject::connect(&trickle, &QTimer::timeout, [&] {
        for (auto& s : slow) {
            if (s->state() == QAbstractSocket::ConnectedState) {
                s->write(request.mid(tick % request.size(), 1));
            } else if (s->state() == QAbstractSocket::UnconnectedState) {
                // Dropped or refused: the attacker comes straight back.
                s->bind(kAttacker, 0);
                s->connectToHost(kReceiver, receiver.port());
                ++reconnects;
            }
        }
        ++tick;
    });
    trickle.start(1000);
    // Lets the connections settle before the receiver's count is printed.
    wait(500);
    std::printf("slow connections from %s: %d started, %d held by the receiver\n",
                qPrintable(kAttacker.toString()), kSlowPeers, receiver.connectionCount());

    bool allWithinGoal = true;
    for (int round = 1; round <= kRounds; ++round) {
        // A fresh sender each round, with its own source address and host name.
        CEnviaNote sender;
        sender.setPort(receiver.port());
        sender.setLocalAddress(QHostAddress(kLegitimate));
        sender.setLocalHostName(u"LEGIT"_s);
        int code = -1;
        QObject::connect(&sender, &CEnviaNote::finished, &app, [&](int c) { code = c; });
        NoteRecord note;
        note.setTitleText(u"round %1"_s.arg(round));
        note.body = QByteArrayLiteral("{\\rtf1\\ansi hello}");
        QElapsedTimer clock;
        clock.start();
        sender.SendNote(note, {kReceiver.toString()}, false);
        // Waits up to 30 s. On time-out code stays -1, so the round counts as not served.
        waitFor([&] { return code >= 0; }, 30000);
        const qint64 ms = clock.elapsed();
        // Needs both delivery and at most 2000 ms; a note delivered after 2300 ms still misses the
        // goal.
        const bool served = code == 0 && ms <= 2000;
        allWithinGoal = allWithinGoal && served;
        std::printf("round %d after %2d s of attack: legitimate sender from %s %s in %lld ms "
                    "(%s); receiver holds %d connections, attacker reconnected %d times\n",
                    round, tick, qPrintable(kLegitimate), code == 0 ? "delivered" : "NOT delivered",
                    static_cast<long long>(ms), served ? "within 2 s" : "GOAL MISSED",
                    receiver.connectionCount(), reconnects);
        // Four seconds between rounds, so each later round meets an attack that has run longer.
        wait(4000);
    }
    std::printf("notes received: %d of %d\n", notes, kRounds);
    std::printf("goal (served within 2 s while %d slow connections run): %s\n", kSlowPeers,
                allWithinGoal ? "met" : "MISSED");
    return allWithinGoal ? 0 : 1;
}
