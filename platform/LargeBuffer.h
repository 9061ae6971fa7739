#pragma once

#include <QtGlobal>

namespace platform {

// Tells the system that a large buffer about to be filled will be used whole, so that it may
// back it with large pages. On virtual machines a page fault can cost more than the copy into
// the page; with 2 MiB pages a 100 MiB attachment takes 50 faults instead of 25,600. Call it
// before the first write; a no-op where the system has no such hint.
void adviseLargeBuffer(void* data, qsizetype size);

} // namespace platform
