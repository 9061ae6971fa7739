/*
 * Implements the peers verb. It validates --wait and checks that discovery is enabled in the
 * settings. It then runs a local event loop while a PeerDiscovery object browses, until the wait
 * elapses or discovery reports itself unavailable. After the loop it tells an unavailable service
 * from one that never became ready, and prints each peer through peerLines. Exit codes are 0 for a
 * listing, 1 when discovery is off or failed, and 2 for usage faults.
 */
#include "cli/CliPeers.h"

#include "cli/CliArguments.h"
#include "cli/CliOutput.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cmath>

using namespace Qt::StringLiterals;

using Cli::say;

namespace {

constexpr int kDefaultWaitMs = 2000;
// An hour in milliseconds, the upper bound parseWaitMs accepts, well within the range of int.
constexpr int kMaxWaitMs = 3600 * 1000;

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(CliPeers)
};

int usageError(const QString& message)
{
    say(stderr, message);
    say(stderr, Text::tr("Uso: quillpost peers [--wait SEGUNDOS]"));
    return 2;
}

} // namespace

namespace Cli {

QStringList peerLines(const QList<DiscoveredPeer>& peers)
{
    QStringList lines;
    for (const DiscoveredPeer& peer : peers) {
        // One address per line, for scripts: the first; the name comes from the network.
        const QString address =
            peer.addresses.isEmpty() ? u"-"_s : peer.addresses.first().toString();
        lines.append(
            u"%1\t%2\t%3"_s.arg(address, QString::number(peer.port), printable(peer.name)));
    }
    return lines;
}

std::optional<int> parseWaitMs(const QString& text)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    // Non-finite values are refused, and so is a wait over the hour, before the conversion to int
    // could overflow.
    if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds * 1000 > kMaxWaitMs)
        return std::nullopt;
    // Rounded to the nearest millisecond with a floor of 1, so 1.5 gives 1500 and a tiny positive
    // value such as 0.0001 gives 1 rather than a zero wait.
    return std::max(1, int(std::lround(seconds * 1000)));
}

} // namespace Cli

int cliPeers(const QStringList& arguments)
{
    const Result<Cli::Arguments> parsed = Cli::Arguments::parse(arguments, {u"wait"_s});
    if (!parsed)
        return usageError(parsed.error());
    if (!parsed->words().isEmpty())
        return usageError(
            Text::tr("Argumento inesperado: %1").arg(Cli::printable(parsed->words().first())));
    int waitMs = kDefaultWaitMs;
    if (parsed->isSet(u"wait"_s)) {
        const std::optional<int> wait = Cli::parseWaitMs(parsed->value(u"wait"_s));
        if (!wait)
            return usageError(
                Text::tr("Valor inválido de --wait: %1 (esperado um número de segundos, "
                         "até 3600)")
                    .arg(Cli::printable(parsed->value(u"wait"_s))));
        waitMs = *wait;
    }
    // Checked before any browsing starts, so a disabled setting exits at once with 1.
    if (!PeerDiscovery::enabledInSettings()) {
        say(stderr, Text::tr("Descoberta desligada: a configuração \"Descoberta\" é 0"));
        return 1;
    }

    const std::unique_ptr<PeerDiscovery> discovery = PeerDiscovery::create();
    QEventLoop loop;
    // Either the timer or the unavailable signal ends the loop, so a discovery that fails early
    // returns before the wait runs out.
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    QObject::connect(discovery.get(), &PeerDiscovery::unavailable, &loop, &QEventLoop::quit);
    discovery->startBrowsing();
    loop.exec();

    // Unavailability is checked first so that its own reason is shown; not ready without being
    // unavailable means the service gave no answer within the wait.
    if (!discovery->isAvailable()) {
        say(stderr, Text::tr("Descoberta indisponível: %1").arg(discovery->unavailableReason()));
        return 1;
    }
    if (!discovery->isReady()) {
        say(stderr, Text::tr("Descoberta indisponível: o serviço de descoberta não respondeu"));
        return 1;
    }
    for (const QString& line : Cli::peerLines(discovery->peers()))
        say(stdout, line);
    return 0;
}
