/*
 * Decides whether a cached section must be fetched again by comparing its local fetch time with
 * the mark the service announced or with an age limit. Fetch times are kept per language under
 * section plus suffix, while marks use the section alone, so one mark covers all variants and
 * languages.
 */
#include "freshness_marks.h"

#include <cmath>

#include "core/values/server_values.h"
#include "core/identity/app_identity.h"
#include "hosts/host_registry.h"

namespace mirrow::app {
namespace {

std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // The range check comes first because casting a double outside the range of qint64 is
        // undefined. A value such as 1500.5 fails the round trip and gives nullopt.
        if (std::abs(number) < 9.0e18 && number == double(qint64(number)))
            return qint64(number);
        return std::nullopt;
    }
    if (!value.isString())
        return std::nullopt;
    bool ok = false;
    const qint64 number = value.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<QDateTime> markTime(const QJsonValue &value)
{
    // Whole numbers are tried before date parsing, so a text made only of digits counts as
    // milliseconds.
    if (auto millis = wholeNumber(value))
        return QDateTime::fromMSecsSinceEpoch(*millis).toLocalTime();
    return parseServerTime(scalarText(value));
}

}  // namespace

bool FreshnessMarks::needsRefresh(const QString &section, const NeedsRefreshOptions &options) const
{
    const QString key = section + options.suffix;
    if (isInFlight(key))
        return false;
    const QString language = options.language.value_or(AppIdentity::lang());
    const std::optional<QDateTime> fetched = fetchTime(language, key);
    if (!fetched)
        return true;
    if (options.useServerMark) {
        const std::optional<QDateTime> mark = m_serverMarks.value(section);
        // A mark settles the answer and maxAge is not consulted: fetched at 10:00 with a mark of
        // 10:05 gives true, equal times give false.
        if (mark)
            return *fetched < *mark;
        if (options.freshWithoutMark)
            return false;
    }
    if (!options.maxAge)
        return true;
    // The comparison is strict, so a section aged exactly maxAge is still fresh.
    return fetched->addMSecs(options.maxAge->count()) < now();
}

void FreshnessMarks::markFetched(const QString &section, const MarkFetchedOptions &options)
{
    if (!HostRegistry::instance().hostConfirmed())
        return;
    const QString key = section + options.suffix;
    // This branch sits behind the host check above, unlike the method forgetEverywhere, which
    // removes the key unconditionally.
    if (options.forgetEverywhere) {
        for (auto &table : m_fetchTimes)
            table.remove(key);
        return;
    }
    m_fetchTimes[options.language.value_or(AppIdentity::lang())].insert(key, now());
}

void FreshnessMarks::forgetEverywhere(const QString &sectionWithSuffix)
{
    for (auto &table : m_fetchTimes)
        table.remove(sectionWithSuffix);
}

void FreshnessMarks::applyLastModified(const QJsonValue &value, bool clearFirst)
{
    if (!value.isObject())
        return;
    if (clearFirst)
        m_serverMarks.clear();
    const QJsonObject marks = value.toObject();
    for (auto it = marks.begin(); it != marks.end(); ++it) {
        const std::optional<QDateTime> time = markTime(it.value());
        auto existing = m_serverMarks.find(it.key());
        if (existing == m_serverMarks.end()) {
            if (time)
                m_serverMarks.insert(it.key(), time);
        } else if (existing->has_value()) {
            // With 10:05 stored, 10:00 is ignored and 10:10 replaces it; an unreadable value
            // empties the mark but leaves its key in the table.
            if (!time || **existing < *time)
                *existing = time;
        }
    }
}

void FreshnessMarks::clear()
{
    m_fetchTimes.clear();
    m_serverMarks.clear();
    m_inFlight.clear();
}

bool FreshnessMarks::hasFetchTime(const QString &language, const QString &sectionWithSuffix) const
{
    auto table = m_fetchTimes.constFind(language);
    return table != m_fetchTimes.cend() && table->contains(sectionWithSuffix);
}

std::optional<QDateTime> FreshnessMarks::fetchTime(const QString &language, const QString &sectionWithSuffix) const
{
    auto table = m_fetchTimes.constFind(language);
    if (table == m_fetchTimes.cend())
        return std::nullopt;
    // A missing key gives an empty optional, the same answer as an unknown language.
    return table->value(sectionWithSuffix);
}

}  // namespace mirrow::app
