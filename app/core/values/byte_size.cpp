/*
 * Writes a byte count as a rounded whole number with its 1024-based unit.
 */
#include "byte_size.h"

#include <cmath>
#include <iterator>

namespace mirrow::app {
namespace {

constexpr const char *kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
constexpr int kLastUnit = int(std::size(kUnits)) - 1;
constexpr double kStep = 1024.0;

}  // namespace

QString formatByteSize(double bytes)
{
    const double whole = std::isfinite(bytes) ? std::floor(bytes) : (bytes > 0 ? bytes : 0.0);
    if (!(whole >= 1.0))
        return QStringLiteral("0 B");
    // The power of 1024 below the count picks the unit: 1536 gives 1, so KB.
    const double exponent = std::floor(std::log(whole) / std::log(kStep));
    // The limit is tested on the double, because an infinite or huge exponent has no int value to
    // cast to.
    int unit = exponent >= kLastUnit ? kLastUnit : int(exponent);
    double shown = std::floor(whole / std::pow(kStep, unit) + 0.5);
    // 1023.6 KB rounds to 1024 KB: that is 1 MB.
    if (shown >= kStep && unit < kLastUnit) {
        ++unit;
        shown = std::floor(whole / std::pow(kStep, unit) + 0.5);
    }
    return QStringLiteral("%1 %2").arg(QString::number(shown, 'f', 0), QLatin1String(kUnits[unit]));
}

}  // namespace mirrow::app
