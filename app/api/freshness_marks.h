#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonValue>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace mirrow::app {

struct NeedsRefreshOptions {
    QString suffix;                                    // distinguishes variants of one section
    bool useServerMark = true;                         // compare with the service's last-modified mark
    std::optional<std::chrono::milliseconds> maxAge;   // age after which the section is stale
    bool freshWithoutMark = true;                      // without a mark, a fetched section stays fresh
    std::optional<QString> language;                   // the app's language by default
};

struct MarkFetchedOptions {
    bool forgetEverywhere = false;  // forget the section in every language instead
    QString suffix;
    std::optional<QString> language;
};

// When cached server data is fetched again: the time each section was last fetched (per language), the
// last-modified times the service announces, and the sections whose request is running.
class FreshnessMarks {
public:
    using Clock = std::function<QDateTime()>;

    void setClock(Clock clock) { m_clock = std::move(clock); }
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

    bool needsRefresh(const QString &section, const NeedsRefreshOptions &options = {}) const;
    // Records now as the section's fetch time; nothing while no host is confirmed (`hostConfirmed`).
    void markFetched(const QString &section, const MarkFetchedOptions &options = {});
    // Takes the service's marks from a "last_modified" map: each value is milliseconds since the epoch, or a
    // date text; a later time replaces a mark, a value that is neither clears it.
    void applyLastModified(const QJsonValue &value, bool clearFirst = false);
    // Forgets the fetch time of a section (with its suffix) in every language, host confirmed or not.
    void forgetEverywhere(const QString &sectionWithSuffix);
    // Empties every table.
    void clear();

    bool isInFlight(const QString &sectionWithSuffix) const { return m_inFlight.value(sectionWithSuffix, false); }
    void setInFlight(const QString &sectionWithSuffix, bool inFlight) { m_inFlight.insert(sectionWithSuffix, inFlight); }

    bool hasFetchTime(const QString &language, const QString &sectionWithSuffix) const;
    std::optional<QDateTime> fetchTime(const QString &language, const QString &sectionWithSuffix) const;
    bool hasServerMark(const QString &section) const { return m_serverMarks.contains(section); }
    std::optional<QDateTime> serverMark(const QString &section) const { return m_serverMarks.value(section); }

private:
    Clock m_clock;
    QHash<QString, QHash<QString, std::optional<QDateTime>>> m_fetchTimes;
    QHash<QString, std::optional<QDateTime>> m_serverMarks;
    QHash<QString, bool> m_inFlight;
};

}  // namespace mirrow::app
