// Hostile peers on loopback try to hold the receiver's shared limits while a legitimate sender
// from another address sends 20 notes with a 1 MiB attachment each. For every scenario prints
// how many of the 20 were delivered, and how many within 5 s each (goal: at least 19 of 20).
// Then a sender that pauses 30 s between the key acknowledgement and the length: its note must
// be stored. Takes a few minutes.

#include "../tests/TestSupport.h"
#include "BenchSupport.h"
#include "net/CCrypt.h"
#include "net/CEnviaNote.h"
#include "net/CListenSocket.h"
#include "notes/NoteCodec.h"
#include "notes/NoteLayout.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using bench::wait;
using bench::waitFor;

const QHostAddress kReceiver{u"127.0.0.40"_s};
const QString kLegitimate = u"127.0.0.42"_s;
constexpr int kNotes = 20;
constexpr qint64 kGoalMs = 5000;
constexpr int kWarmUpMs = 15000; // the attack settles first: its bulk sent, its trickle begun

// Builds the four-byte little-endian length prefix that goes before an encrypted payload; for
// example, 1048576 (1 MiB) gives the bytes 00 00 10 00.
QByteArray lengthBytes(quint32 n)
{
    QByteArray b(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(n, b.data());
    return b;
}

// A negative attachment size adds no attachment, while 0 adds one empty attachment.
// largeAttachment relies on that empty attachment and overwrites the last four bytes of its
// encoding.
NoteRecord note(const QString& title, qsizetype attachment)
{
    NoteRecord n;
    n.windowRect = {10, 20, 300, 210};
    n.noteTime = 1'700'000'000;
    n.setTitleText(title);
    n.body = QByteArrayLiteral("{\\rtf1\\ansi hello}");
    if (attachment >= 0)
        n.attachments.append(CMemoryStream::fromBytes(QByteArray(attachment, 'a'), u"a.bin"_s));
    return n;
}

// What a hostile connection sends after the key exchange, having announced `length`: the
// payload's first bytes as a real note has them (`plain`, encrypted), then filler (whatever it
// decrypts to, the receiver keeps or writes it as body or attachment bytes): `fast` bytes at
// once, then one byte every `trickleMs`.
struct Plan
{
    // The unencrypted start of a real encoding. It goes out encrypted in one write, right after
    // the length prefix.
    QByteArray plain;
    // How many filler bytes follow at once, in one write; 0 means the connection only trickles.
    qint64 fast = 0;
    // The payload size announced in the length prefix, which is far more than fast plus plain ever
    // deliver quickly.
    quint32 length = 0;
    // The interval between single filler bytes once the fast part is out.
    int trickleMs = 5000;
};

// A note whose one attachment announces `announced` bytes; nothing of them comes fast.
Plan largeAttachment(quint32 announced)
{
    Plan p;
    p.plain = NoteCodec::encode(note(u"x"_s, 0));
    // Replaces the empty attachment's trailing four bytes with the announced size, so the payload
    // claims bytes that never come fast.
    qToLittleEndian<quint32>(announced, p.plain.data() + p.plain.size() - 4);
    // For 200 MiB the prefix announces plain.size() + 209715200 bytes.
    p.length = quint32(p.plain.size()) + announced;
    return p;
}

// A note whose body announces `body` + 4096 bytes; `body` of them come fast.
Plan largeBody(qsizetype body)
{
    NoteRecord n = note(u"x"_s, -1);
    // A marker body lets indexOf find where the body bytes begin in the encoding, so plain stops
    // just before them.
    n.body = QByteArrayLiteral("BODYMARK");
    const QByteArray whole = NoteCodec::encode(n);
    const qsizetype start = whole.indexOf("BODYMARK");
    const quint32 announced = quint32(body + 4096);
    Plan p;
    p.plain = whole.left(start);
    qToLittleEndian<quint32>(announced, p.plain.data() + NoteLayout::kBodyLength);
    // Subtracts the marker's 8 bytes and adds the announced body. For body = 90 MiB, announced is
    // 94371840 + 4096 = 94375936, of which 94371840 come fast and the last 4096 only by trickle.
    p.length = quint32(whole.size() - n.body.size()) + announced;
    p.fast = body;
    return p;
}

const QByteArray& filler()
{
    // Large enough for the biggest fast part (body90's 90 MiB) with 8192 bytes beyond it to
    // trickle; built once and shared by every attacker.
    static const QByteArray bytes((qint64(90) << 20) + 8192, 'f');
    return bytes;
}

// One hostile connection that comes straight back whenever it is dropped.
class Attacker : public QObject
{
public:
    enum Mode
    {
        Identify, // identifies again and again
        Hold,     // exchanges keys, then follows its plan
    };
    // Starts connecting from the constructor. The plan is kept by pointer, so it must outlive the
    // attacker, and main keeps its plans static for that reason.
    Attacker(const QHostAddress& from, quint16 port, Mode mode, const Plan* plan)
        : m_from(from), m_port(port), m_mode(mode), m_plan(plan)
    {
        connect(&m_socket, &QTcpSocket::connected, this, &Attacker::onConnected);
        connect(&m_socket, &QTcpSocket::readyRead, this, &Attacker::onRead);
        connect(&m_socket, &QTcpSocket::disconnected, this, &Attacker::again);
        // A failed connect emits errorOccurred without disconnected, so the attacker restarts from
        // here. The state check skips errors on a socket that is still open.
        connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] {
            if (m_socket.state() == QAbstractSocket::UnconnectedState)
                again();
        });
        connect(&m_trickle, &QTimer::timeout, this, &Attacker::trickle);
        start();
    }
    int drops() const { return m_drops; }
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

private:
    // Each connection begins with an empty read buffer and a sent count of zero. Binding to port 0
    // lets the system choose a free local port on the attacker's own address.
    void start()
    {
        m_in.clear();
        m_sent = 0;
        m_socket.bind(m_from, 0);
        m_socket.connectToHost(kReceiver, m_port);
    }
    // One drop can raise both disconnected and errorOccurred. m_restarting lets only the first of
    // them count a drop and schedule a reconnection.
    void again()
    {
        if (m_restarting)
            return;
        m_restarting = true;
        m_trickle.stop();
        ++m_drops;
        // The 100 ms delay keeps a refused attacker from reconnecting in a tight loop. abort
        // resets the socket so that it can bind again.
        QTimer::singleShot(100, this, [this] {
            m_restarting = false;
            m_socket.abort();
            start();
        });
    }
    // Identify sends an identification. Hold sends "puk", which pauseBeforeLength also sends to
    // begin the key exchange.
    void onConnected() { m_socket.write(m_mode == Identify ? "id  HOSTIL" : "puk"); }
    void onRead()
    {
        m_in += m_socket.readAll();
        if (m_mode == Identify) {
            // Every reply that ends in a NUL byte is answered with another identification on the
            // same connection.
            if (m_in.contains('\0')) {
                m_in.clear();
                m_socket.write("id  HOSTIL");
            }
            return;
        }
        // Once 68 bytes of the receiver's key material are in, the attacker exports a session key
        // for them, the same step pauseBeforeLength takes. A failure ends the connection, and it
        // is then restarted.
        if (!m_crypt && m_in.size() >= 68) {
            m_crypt = std::make_unique<CCrypt>();
            Result<CMemoryStream> blob = m_crypt->ExportSessionKey(m_in.left(68));
            m_in.remove(0, 68);
            if (!blob) {
                m_socket.abort();
                return;
            }
            m_socket.write(blob->bytes());
        }
        // A '1' after the key exchange is the acknowledgement. The attacker answers with the
        // length and the encrypted start, then drops m_crypt so this happens once per connection.
        if (m_crypt && m_in.startsWith('1')) {
            m_in.clear();
            m_socket.write(lengthBytes(m_plan->length) + m_crypt->Encrypt(m_plan->plain)->bytes());
            m_crypt.reset();
            if (m_plan->fast > 0)
                m_socket.write(QByteArray::fromRawData(filler().constData(), m_plan->fast));
            // The trickle continues from where the fast part ended.
            m_sent = m_plan->fast;
            m_trickle.start(m_plan->trickleMs);
        }
    }
    void trickle()
    {
        // Sends one byte per tick until the filler runs out; after that the timer ticks do
        // nothing.
        if (m_sent < filler().size())
            m_socket.write(filler().mid(m_sent++, 1));
    }

    QHostAddress m_from;
    quint16 m_port;
    Mode m_mode;
    const Plan* m_plan;
    QTcpSocket m_socket;
    QTimer m_trickle;
    QByteArray m_in;
    std::unique_ptr<CCrypt> m_crypt;
    qint64 m_sent = 0;
    int m_drops = 0;
    bool m_restarting = false;
};

struct Outcome
{
    int delivered = 0;
    int withinGoal = 0;
    qint64 slowestMs = 0;
};

// Sends the notes one after another, each with a fresh sender, waiting up to 60 s for finished.
// Only code 0 counts as delivered. slowestMs includes failures, and a sender that never finishes
// records about 60000.
Outcome sendLegitimateNotes(quint16 port)
{
    Outcome o;
    const NoteRecord n = note(u"legítima"_s, 1 << 20);
    for (int i = 0; i < kNotes; ++i) {
        CEnviaNote sender;
        sender.setPort(port);
        sender.setLocalAddress(QHostAddress(kLegitimate));
        sender.setLocalHostName(u"LEGIT"_s);
        int code = -1;
        QObject::connect(&sender, &CEnviaNote::finished, [&](int c) { code = c; });
        QElapsedTimer clock;
        clock.start();
        sender.SendNote(n, {kReceiver.toString()}, false);
        waitFor([&] { return code >= 0; }, 60000);
        const qint64 ms = clock.elapsed();
        if (code == 0) {
            ++o.delivered;
            if (ms <= kGoalMs)
                ++o.withinGoal;
        }
        o.slowestMs = std::max(o.slowestMs, ms);
        // A half-second gap between notes.
        wait(500);
    }
    return o;
}

struct Scenario
{
    const char* name;
    const char* settings; // what differs from the defaults
    // Runs on the receiver before Listen, for example to replace its free-space probe.
    std::function<void(CListenSocket&)> prepare;
    // Opens the attackers once the receiver is listening; they keep reconnecting until the vector
    // is destroyed.
    std::function<std::vector<std::unique_ptr<Attacker>>(quint16 port)> attack;
};

bool run(const Scenario& s)
{
    // Each scenario gets its own temporary settings and incoming folder, so nothing stored in one
    // run carries into the next.
    const TempEnvironment dir;
    CListenSocket receiver;
    receiver.setListenAddress(kReceiver);
    receiver.setPort(0);
    receiver.setHostName(u"BENCH"_s);
    receiver.setIncomingFolder(dir.path());
    if (s.prepare)
        s.prepare(receiver);
    if (const Status st = receiver.Listen(); !st) {
        std::fprintf(stderr, "%s\n", qPrintable(st.error()));
        return false;
    }
    int dropped = 0;
    QObject::connect(&receiver, &CListenSocket::requestFailed, [&] { ++dropped; });
    std::printf("\n%s\n  settings: %s\n", s.name, s.settings);
    std::fflush(stdout);
    auto attackers = s.attack(receiver.port());
    // The legitimate notes start only after the attack has had 15 s to settle.
    wait(kWarmUpMs);
    int holding = 0;
    for (const auto& a : attackers)
        holding += a->connected() ? 1 : 0;
    std::printf("  after %d s: %d hostile connections open, receiver holds %d, %lld bytes of "
                "memory budget\n",
                kWarmUpMs / 1000, holding, receiver.connectionCount(),
                static_cast<long long>(receiver.memoryInUse()));
    const Outcome o = sendLegitimateNotes(receiver.port());
    int drops = 0;
    for (const auto& a : attackers)
        drops += a->drops();
    // Notes that were delivered after 5 s do not count toward the goal of 19.
    const bool met = o.withinGoal >= kNotes - 1;
    std::printf("  legitimate notes (1 MiB attached) from %s: %d of %d delivered, %d within "
                "5 s (slowest %lld ms); hostile connections dropped %d times, %d notes reported "
                "dropped\n  goal (at least %d of %d within 5 s): %s\n",
                qPrintable(kLegitimate), o.delivered, kNotes, o.withinGoal,
                static_cast<long long>(o.slowestMs), drops, dropped, kNotes - 1, kNotes,
                met ? "met" : "MISSED");
    std::fflush(stdout);
    // Destroys the attackers and ends their connections before the receiver and its folder go out
    // of scope.
    attackers.clear();
    return met;
}

// A sender that takes 30 s between the key acknowledgement and the length (as one that
// encrypts a large note first would): its note is stored.
bool pauseBeforeLength()
{
    const TempEnvironment dir;
    CListenSocket receiver;
    receiver.setListenAddress(kReceiver);
    receiver.setPort(0);
    receiver.setHostName(u"BENCH"_s);
    receiver.setIncomingFolder(dir.path());
    if (!receiver.Listen())
        return false;
    int stored = 0;
    QObject::connect(&receiver, &CListenSocket::noteReceived, [&] { ++stored; });
    std::printf("\na sender that pauses 30 s before the length\n  settings: defaults\n");
    std::fflush(stdout);
    QTcpSocket s;
    s.bind(QHostAddress(kLegitimate), 0);
    s.connectToHost(kReceiver, receiver.port());
    waitFor([&] { return s.state() == QAbstractSocket::ConnectedState; }, 5000);
    s.write("id  PAUSA");
    // Waits for the reply to the identification and discards it before starting the key exchange.
    waitFor([&] { return s.bytesAvailable() >= 6; }, 5000);
    s.readAll();
    s.write("puk");
    waitFor([&] { return s.bytesAvailable() >= 68; }, 5000);
    CCrypt crypt;
    Result<CMemoryStream> blob = crypt.ExportSessionKey(s.read(68));
    if (!blob)
        return false;
    s.write(blob->bytes());
    waitFor([&] { return s.bytesAvailable() >= 1; }, 5000);
    // The receiver acknowledges the session key with a single '1'.
    const bool acknowledged = s.read(1) == "1";
    wait(30000);
    const QByteArray plain = NoteCodec::encode(note(u"pausa"_s, 1 << 20));
    // Whether the connection survived the pause is read before anything more is sent.
    const bool open = s.state() == QAbstractSocket::ConnectedState;
    s.write(lengthBytes(quint32(plain.size())) + crypt.Encrypt(plain)->bytes());
    waitFor([&] { return stored > 0; }, 10000);
    // The goal needs exactly one stored note, after the acknowledgement and with the connection
    // still open.
    const bool met = acknowledged && open && stored == 1;
    std::printf("  key acknowledged: %s; still open after 30 s: %s; note stored: %s\n  goal: %s\n",
                acknowledged ? "yes" : "no", open ? "yes" : "no", stored ? "yes" : "no",
                met ? "met" : "MISSED");
    return met;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::printf("each scenario: %d s of attack first, then %d notes from %s one after another\n",
                kWarmUpMs / 1000, kNotes, qPrintable(kLegitimate));

    // Kept for the whole run because each Attacker holds a pointer to its plan.
    static const Plan body90 = largeBody(90 << 20);
    static const Plan announce200 = largeAttachment(200u << 20);
    static const Plan announce37 = largeAttachment(37u << 20);
    const std::vector<Scenario> scenarios{
        {"4 connections from one address holding 90 MiB bodies at 1 byte / 5 s", "defaults",
         nullptr,
         [](quint16 port) {
             std::vector<std::unique_ptr<Attacker>> a;
             for (int i = 0; i < 4; ++i)
                 a.push_back(std::make_unique<Attacker>(QHostAddress(u"127.0.0.41"_s), port,
                                                        Attacker::Hold, &body90));
             return a;
         }},
        {"64 addresses with one connection each, 200 MiB announced, 1 byte / 5 s", "defaults",
         nullptr,
         [](quint16 port) {
             std::vector<std::unique_ptr<Attacker>> a;
             for (int i = 0; i < 64; ++i)
                 a.push_back(std::make_unique<Attacker>(QHostAddress(u"127.0.0.%1"_s.arg(100 + i)),
                                                        port, Attacker::Hold, &announce200));
             return a;
         }},
        {"stalled notes filling the disk reservation: 8 connections announcing 37 MiB each, 1 "
         "byte / 5 s",
         "defaults, on a disk with 300 MiB free beyond the 64 MiB margin (a free-space probe)",
         [](CListenSocket& r) {
             // The probe reports 300 MiB free beyond the margin. Eight connections announcing a
             // little over 37 MiB each come to just over 296 MiB.
             const qint64 margin = r.diskReservation().margin();
             r.diskReservation().setFreeSpaceProbe(
                 [margin](const QString&) { return margin + (qint64(300) << 20); });
         },
         [](quint16 port) {
             std::vector<std::unique_ptr<Attacker>> a;
             for (int i = 0; i < 8; ++i)
                 a.push_back(std::make_unique<Attacker>(QHostAddress(u"127.0.0.43"_s), port,
                                                        Attacker::Hold, &announce37));
             return a;
         }},
        {"8 addresses x 8 connections identifying in a loop", "defaults", nullptr,
         [](quint16 port) {
             std::vector<std::unique_ptr<Attacker>> a;
             for (int host = 0; host < 8; ++host)
                 for (int i = 0; i < 8; ++i)
                     a.push_back(
                         std::make_unique<Attacker>(QHostAddress(u"127.0.0.%1"_s.arg(200 + host)),
                                                    port, Attacker::Identify, nullptr));
             return a;
         }},
    };
    bool all = true;
    for (const Scenario& s : scenarios)
        all = run(s) && all;
    all = pauseBeforeLength() && all;
    std::printf("\nall goals: %s\n", all ? "met" : "MISSED");
    return all ? 0 : 1;
}
