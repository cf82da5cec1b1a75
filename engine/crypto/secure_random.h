#pragma once

#include <QByteArray>
#include <optional>

namespace mirrow::engine {

// `count` bytes from the kernel's random generator (getrandom(2), the source OpenSSL seeds itself from),
// for keys, nonces and counter blocks; none when the kernel refuses. Needs no library, so a start that
// writes a secure value loads none for it. Thread-safe.
std::optional<QByteArray> secureRandomBytes(int count);

}  // namespace mirrow::engine
