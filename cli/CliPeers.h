#pragma once

#include "net/PeerDiscovery.h"

#include <QStringList>

#include <optional>

// quillpost peers [--wait SECONDS]: browses the network for SECONDS (2 by default) and prints
// one line per computer seen: address, port and name, tab-separated, by name. Exit code 0, 1
// when discovery is off or no DNS-SD service answers (with the reason), 2 for a usage error.
int cliPeers(const QStringList& arguments);

namespace Cli {

// The lines cliPeers prints for these computers, in the order given.
QStringList peerLines(const QList<DiscoveredPeer>& peers);
// A --wait value: seconds, a decimal fraction allowed, more than 0 and at most an hour.
std::optional<int> parseWaitMs(const QString& text);

} // namespace Cli
