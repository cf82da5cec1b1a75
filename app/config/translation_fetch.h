#pragma once

#include <memory>

#include "core/i18n/section_marks.h"
#include "core/i18n/translation_source.h"

namespace mirrow::app {

class ApiClient;

// The service's translation table of a language ("/api/v3/translations", legacy "/api/all/translation"):
// only the common fields, with `lang` set to the language asked for. Raises ApiException for an error reply
// and ReplyShapeError when the data is not an object.
QCoro::Task<TranslationTable> fetchTranslations(std::shared_ptr<ApiClient> api, QString language,
                                                std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// The locale model's source of server tables, through the context's API client.
class ApiTranslationSource final : public TranslationSource {
public:
    explicit ApiTranslationSource(std::shared_ptr<ApiClient> api) : m_api(std::move(api)) {}
    QCoro::Task<TranslationTable> fetchTranslations(QString language,
                                                    std::optional<std::chrono::milliseconds> timeout) override;

private:
    std::shared_ptr<ApiClient> m_api;
};

// The locale model's view of the API client's freshness marks, with their standard rule: due when never
// fetched in the language, or when the service announced a newer version since.
class ApiSectionMarks final : public SectionMarks {
public:
    explicit ApiSectionMarks(std::shared_ptr<ApiClient> api) : m_api(std::move(api)) {}
    bool needsRefresh(const QString &section, const QString &language) override;
    void markFetched(const QString &section, const QString &language) override;
    void forgetFetched(const QString &section) override;
    bool isInFlight(const QString &section) const override;
    void setInFlight(const QString &section, bool inFlight) override;

private:
    std::shared_ptr<ApiClient> m_api;
};

}  // namespace mirrow::app
