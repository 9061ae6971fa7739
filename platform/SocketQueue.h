#pragma once

#include <QtGlobal>

#include <optional>

namespace platform {

// The bytes written to a connected TCP socket that its peer has not yet acknowledged (not yet
// sent, or sent and not acknowledged). A sender that sees the count fall knows its bytes are
// still reaching the peer, however slowly; at 0 the peer's system holds every byte. Empty where
// the system does not tell.
std::optional<qint64> unacknowledgedBytes(qintptr descriptor);

} // namespace platform
