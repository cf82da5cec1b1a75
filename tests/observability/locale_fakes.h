/*
 * Stands in for the translation service and for the record of what has been fetched, so that a
 * test decides when a fetch ends, what it brings and whether it is due. Both fakes keep their
 * state in public members, which a test fills before a refresh and reads after it.
 */
#pragma once

#include <QHash>
#include <QSet>
#include <QStringList>
#include <exception>
#include <optional>

#include "async/async_result.h"
#include "core/i18n/section_marks.h"
#include "core/i18n/translation_source.h"

namespace mirrow::test {

// Answers from its tables; `failure` makes every fetch raise; a set `gate` holds fetches until it is set.
class FakeTranslationSource final : public app::TranslationSource {
public:
    QHash<QString, app::TranslationTable> tables;
    std::exception_ptr failure;
    std::optional<AsyncEvent> gate;
    QStringList requested;

    QCoro::Task<app::TranslationTable> fetchTranslations(QString language,
                                                         std::optional<std::chrono::milliseconds>) override
    {
        // Noted before the gate, so a fetch that is still held counts as well.
        requested.append(language);
        if (gate)
            co_await *gate;
        if (failure)
            std::rethrow_exception(failure);
        // A language with no table gives an empty one, not a failure.
        co_return app::TranslationTable(tables.value(language));
    }
};

// A section is due in a language until it is marked fetched there.
class FakeSectionMarks final : public app::SectionMarks {
public:
    QSet<QString> fetched;
    QStringList forgotten;
    QSet<QString> inFlight;

    bool needsRefresh(const QString &section, const QString &language) override
    {
        return !fetched.contains(section + '/' + language);
    }
    void markFetched(const QString &section, const QString &language) override
    {
        fetched.insert(section + '/' + language);
    }
    void forgetFetched(const QString &section) override
    {
        forgotten.append(section);
        // erase returns the next entry, so the loop steps on by itself only past entries it keeps.
        // The slash in the prefix keeps a section named node from taking node_list/en with it.
        for (auto it = fetched.begin(); it != fetched.end();)
            it = it->startsWith(section + '/') ? fetched.erase(it) : std::next(it);
    }
    bool isInFlight(const QString &section) const override { return inFlight.contains(section); }
    void setInFlight(const QString &section, bool on) override
    {
        if (on)
            inFlight.insert(section);
        else
            inFlight.remove(section);
    }
};

}  // namespace mirrow::test
