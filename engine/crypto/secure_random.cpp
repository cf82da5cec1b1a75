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
        // A signal may cut a request of over 256 bytes short, or interrupt one before it began.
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
