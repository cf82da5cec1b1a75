/*
 * Fetches a language's translation table through the API client and exposes that client's section
 * marks to the locale model. The free fetchTranslations does the request and builds the table;
 * ApiTranslationSource forwards to it. Neither sets a mark itself, so the caller has to use
 * ApiSectionMarks around a fetch.
 */
#include "translation_fetch.h"

#include <QJsonObject>

#include "api/api_client.h"
#include "api/endpoints/endpoint_reply.h"
#include "core/values/text_forms.h"

namespace mirrow::app {

QCoro::Task<TranslationTable> fetchTranslations(std::shared_ptr<ApiClient> api, QString language,
                                                std::optional<std::chrono::milliseconds> timeout)
{
    const QString path =
        api->selectApiPath(QStringLiteral("/api/v3/translations"), QStringLiteral("/api/all/translation"));
    RequestOptions request;
    request.language = language;
    // Without a timeout the default of RequestOptions stays in force.
    if (timeout)
        request.timeout = *timeout;
    const ReplyEnvelope reply = co_await api->sendRequest(path, request);
    if (reply.isError())
        raiseApiError(reply);
    const QJsonObject data = dataMap(reply);
    TranslationTable table;
    // Null entries are left out, so such a key is missing instead of holding a text: {"a": "Hi",
    // "b": null} gives "a" alone.
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        if (it.value().isNull() || it.value().isUndefined())
            continue;
        table.insert(it.key(), it.value().isString() ? it.value().toString() : textForm(it.value().toVariant()));
    }
    co_return table;
}

QCoro::Task<TranslationTable> ApiTranslationSource::fetchTranslations(QString language,
                                                                      std::optional<std::chrono::milliseconds> timeout)
{
    auto api = m_api;
    // The qualified name picks the free function; unqualified, it would find this member.
    co_return co_await mirrow::app::fetchTranslations(api, language, timeout);
}

bool ApiSectionMarks::needsRefresh(const QString &section, const QString &language)
{
    NeedsRefreshOptions options;
    options.language = language;
    return m_api->needsRefresh(section, options);
}

void ApiSectionMarks::markFetched(const QString &section, const QString &language)
{
    MarkFetchedOptions options;
    options.language = language;
    m_api->markFetched(section, options);
}

void ApiSectionMarks::forgetFetched(const QString &section)
{
    MarkFetchedOptions options;
    options.forgetEverywhere = true;
    m_api->markFetched(section, options);
}

bool ApiSectionMarks::isInFlight(const QString &section) const { return m_api->marks().isInFlight(section); }

// The mark is kept by section alone, so a fetch in one language marks the section for the others
// too.
void ApiSectionMarks::setInFlight(const QString &section, bool inFlight) { m_api->marks().setInFlight(section, inFlight); }

}  // namespace mirrow::app
