/*
 * Keeps one probe record per node and decides which result deserves the place. Durations may
 * arrive as integers, doubles or digit strings, so both the comparison and the time budget read
 * them through integerDuration.
 */
#include "probe_records.h"

#include <cmath>

namespace mirrow::app {
namespace {

const QString kRecordHost = QStringLiteral("host");
const QString kRecordDuration = QStringLiteral("duration");

}  // namespace

std::optional<qint64> ProbeRecords::integerDuration(const QVariant &value)
{
    bool ok = false;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double: {
        const double number = value.toDouble();
        // 1500.0 gives 1500, while 1500.5 and NaN give none.
        if (std::trunc(number) == number)
            return qint64(number);
        return std::nullopt;
    }
    case QMetaType::QString: {
        const qint64 parsed = value.toString().toLongLong(&ok);
        return ok ? std::optional<qint64>(parsed) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<QVariantMap> ProbeRecords::of(const QString &nodeKey) const
{
    const auto found = m_records.constFind(nodeKey);
    if (found == m_records.constEnd())
        return std::nullopt;
    return *found;
}

qint64 ProbeRecords::budgetMs(const QVariantMap &record)
{
    // A duration of 400 gives 1400 ms; a record without a usable one gives 3000 ms.
    return integerDuration(record.value(kRecordDuration)).value_or(kDefaultBudgetMs) + kMarginMs;
}

void ProbeRecords::keepFastest(const QString &nodeKey, const QList<QVariantMap> &results)
{
    std::optional<QVariantMap> best = of(nodeKey);
    qint64 bestDuration = best ? integerDuration(best->value(kRecordDuration)).value_or(0) : 0;
    for (const QVariantMap &result : results) {
        if (result.isEmpty())
            continue;
        const std::optional<qint64> duration = integerDuration(result.value(kRecordDuration));
        if (!duration)
            continue;
        // With 300 kept, results of 300, 250 and 280 leave 250. A kept record lacking a host or a
        // positive duration gives way to the next usable result.
        if (best && !best->value(kRecordHost).toString().isEmpty() && bestDuration > 0 && *duration >= bestDuration)
            continue;
        best = result;
        bestDuration = *duration;
    }
    // Without a kept record or a usable result, the node stays absent.
    if (best)
        m_records.insert(nodeKey, *best);
}

}  // namespace mirrow::app
