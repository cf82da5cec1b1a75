#pragma once

#include <QByteArray>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// What a fuzz target checks: a broken rule prints what broke and aborts, which the fuzzer records as a
// finding and the corpus replay as a failed test.
#define FUZZ_CHECK(condition, what)                                                                      \
    do {                                                                                                 \
        if (!(condition)) {                                                                              \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, __FILE__, __LINE__);          \
            std::abort();                                                                                \
        }                                                                                                \
    } while (false)

namespace mirrow::fuzz {

inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Takes leading bytes off an input to steer a target (which decoder, how to split), leaving the rest.
class InputSteer {
public:
    InputSteer(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    uint8_t takeByte()
    {
        if (m_size == 0)
            return 0;
        --m_size;
        return *m_data++;
    }
    QByteArray rest() const { return bytesOf(m_data, m_size); }

private:
    const uint8_t *m_data;
    size_t m_size;
};

}  // namespace mirrow::fuzz
