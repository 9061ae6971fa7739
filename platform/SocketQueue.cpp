#include "platform/SocketQueue.h"

#if defined(Q_OS_LINUX)
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

namespace platform {

std::optional<qint64> unacknowledgedBytes(qintptr descriptor)
{
    if (descriptor < 0)
        return std::nullopt;
#if defined(Q_OS_LINUX)
    int queued = 0;
    if (::ioctl(int(descriptor), SIOCOUTQ, &queued) == 0 && queued >= 0)
        return qint64(queued);
    return std::nullopt;
#else
    // Windows keeps no such count for a socket (its TCP information counts only the bytes in
    // flight, not those still buffered); other systems are not asked. The caller falls back to
    // waiting a fixed time.
    return std::nullopt;
#endif
}

} // namespace platform
