#include "secure_random.h"

#include <sys/random.h>

#include <cerrno>

namespace mirrow::engine {

std::optional<QByteArray> secureRandomBytes(int count)
{
    if (count < 0)
        return std::nullopt;
    QByteArray bytes(count, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < count) {
        // A call may return fewer bytes than asked (over 256) or be interrupted by a signal.
        const ssize_t got = ::getrandom(bytes.data() + filled, size_t(count - filled), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        filled += got;
    }
    return bytes;
}

}  // namespace mirrow::engine
