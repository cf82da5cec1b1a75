#include "numeric_id.h"

#include <stdexcept>

namespace mirrow::app {
namespace {

// The character codes are written out in decimal and folded in chunks longer than 11 digits, so the
// running sum never leaves 64 bits.
constexpr int kChunkDigits = 11;
constexpr qint64 kChunkMask = 0x7FFFFFFFFFFLL;   // low 43 bits
constexpr qint64 kSumMask = 0x7FFFFFFFFFFFFLL;   // low 51 bits

}  // namespace

qint64 numericIdFromText(const QString &text, qint64 modulus)
{
    if (modulus == 0)
        throw std::invalid_argument("numericIdFromText: modulus 0");
    qint64 sum = 0;
    QString digits;
    for (const QChar unit : text) {
        digits += QString::number(unit.unicode());
        if (digits.size() > kChunkDigits) {
            bool ok = false;
            const qint64 chunk = digits.toLongLong(&ok);
            sum = (sum + ((ok ? chunk : 0) & kChunkMask)) & kSumMask;
            digits.clear();
        }
    }
    if (!digits.isEmpty())
        sum = (sum + digits.toLongLong()) & kSumMask;
    const qint64 divisor = modulus < 0 ? -modulus : modulus;
    return sum % divisor;
}

}  // namespace mirrow::app
