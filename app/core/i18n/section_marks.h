#pragma once

#include <QString>

namespace mirrow::app {

// The freshness marks of the service's cached sections, kept by the API client: whether a section is due in a
// language (never fetched there, or the service announced a newer version), the time of its last fetch, and
// the one in-flight mark per section.
class SectionMarks {
public:
    virtual ~SectionMarks() = default;
    virtual bool needsRefresh(const QString &section, const QString &language) = 0;
    virtual void markFetched(const QString &section, const QString &language) = 0;
    // Forgets the section's fetch time in every language, so its next refresh fetches again.
    virtual void forgetFetched(const QString &section) = 0;
    virtual bool isInFlight(const QString &section) const = 0;
    virtual void setInFlight(const QString &section, bool inFlight) = 0;
};

}  // namespace mirrow::app
