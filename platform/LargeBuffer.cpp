/*
 * Rounds the buffer inward to whole 2 MiB boundaries and asks Linux to back only that span with
 * huge pages.
 */
#include "platform/LargeBuffer.h"

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

#include <cstdint>

namespace platform {

void adviseLargeBuffer(void* data, qsizetype size)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = 2 * 1024 * 1024;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // Example: a buffer at 0x200100 of 6 MiB gives first 0x400000; its end, 0x800100, rounds down
    // to 0x800000. The 4 MiB in between, two large pages, are advised.
    const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = (begin + std::uintptr_t(size)) & ~(kHuge - 1);
    if (size > 0 && last > first) // only whole large pages inside the buffer
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

} // namespace platform
