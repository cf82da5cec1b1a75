/*
 * Fetches lists of content items from the service and supplies the helpers that filter them and
 * make their texts and links usable. fetchWebContents turns a reply into a JSON array or raises;
 * the filters compare an item's "|"-separated fields with what AppIdentity reports.
 * resolveContentLinks reads HostRegistry and RemoteConfig at the moment of the call, so its result
 * follows their current state.
 */
#include "web_contents.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QUrl>

#include "api/api_client.h"
#include "api/endpoints/endpoint_reply.h"
#include "api/hosts/host_registry.h"
#include "core/config/remote_config.h"
#include "core/config/version_rules.h"
#include "core/values/server_values.h"
#include "core/identity/app_identity.h"

namespace mirrow::app {
namespace {

// Lower-cases the text and splits it at "|": "A||b" gives "a", "", "b", or just "a", "b" with
// dropEmpty. An empty text still gives one empty entry unless dropEmpty is set.
QStringList listOf(const QJsonValue &value, bool dropEmpty)
{
    const QString text = scalarText(value).value_or(QString()).toLower();
    return text.split(QLatin1Char('|'), dropEmpty ? Qt::SkipEmptyParts : Qt::KeepEmptyParts);
}

bool notFound(const QJsonObject &error)
{
    const QJsonValue code = error.value(QLatin1String("code"));
    return code.isDouble() && code.toDouble() == 404;
}

QString hyphenated(QString language) { return language.replace(QLatin1Char('_'), QLatin1Char('-')); }

}  // namespace

QCoro::Task<QJsonArray> fetchWebContents(ApiClient &client, QString language, QString contentType,
                                         bool languageFallback, std::optional<std::chrono::milliseconds> timeout)
{
    RequestOptions options;
    options.params = FieldMap{{QStringLiteral("content_type"), contentType},
                              {QStringLiteral("content_language"), languageFallback ? hyphenated(language) : language}};
    if (timeout)
        options.timeout = *timeout;
    const ReplyEnvelope reply = co_await client.sendRequest(QStringLiteral("/api/v3/web-contents"), std::move(options));
    if (reply.isError()) {
        // The retry passes false for languageFallback, so it happens at most once, and the
        // underscore test skips it when both spellings would be the same. Each attempt gets the
        // whole timeout.
        if (languageFallback && notFound(reply.error()) && language.contains(QLatin1Char('_')))
            co_return co_await fetchWebContents(client, language, contentType, false, timeout);
        raiseApiError(reply);
    }
    const QJsonValue data = reply.data();
    static const QRegularExpression arrayText(QStringLiteral("^\\[.*\\]$"),
                                              QRegularExpression::DotMatchesEverythingOption);
    // Outside mode "zpq" the list may arrive as JSON text inside a string. A string not shaped
    // like "[...]" falls through to the content check below and raises there.
    if (HostRegistry::instance().apiMode() != QLatin1String("zpq") && data.isString() &&
        arrayText.match(data.toString()).hasMatch()) {
        const QJsonDocument decoded = QJsonDocument::fromJson(data.toString().toUtf8());
        if (!decoded.isArray())
            throw ReplyShapeError("the web contents are not a JSON list");
        co_return decoded.array();
    }
    const QJsonValue content = data.toObject().value(QLatin1String("content"));
    if (!data.isObject() || !content.isArray())
        throw ReplyShapeError("the web-contents reply holds no content list");
    QJsonArray items;
    // One item that is not an object fails the whole list, so callers get no partial result.
    for (const QJsonValue &item : content.toArray()) {
        if (!item.isObject())
            throw ReplyShapeError("a web-contents item is not a map");
        items.append(item);
    }
    co_return items;
}

QString plainTextOf(const QJsonValue &value)
{
    const std::optional<QString> text = scalarText(value);
    if (!text || text->isEmpty())
        return QString();
    return QTextDocumentFragment::fromHtml(*text).toPlainText();
}

// Empty parts are dropped, so a field of "" or "|" names no app and lets the item pass.
bool passesAppFilter(const QJsonObject &item)
{
    const QStringList apps = listOf(item.value(QLatin1String("field_apps")), true);
    return apps.isEmpty() || apps.contains(AppIdentity::app().toLower());
}

bool channelMatches(const QString &pattern)
{
    const QString channel = AppIdentity::channel();
    return pattern == channel || matchesWildcard(pattern, channel);
}

bool excludedForChannel(const QJsonObject &item)
{
    // Empty entries are kept below, and an empty pattern equals an empty channel. Without this
    // test a missing field could be read as such an entry and exclude an install with no channel
    // name.
    if (!item.contains(QLatin1String("field_exclude_channels")))
        return false;
    for (const QString &pattern : listOf(item.value(QLatin1String("field_exclude_channels")), false))
        if (channelMatches(pattern))
            return true;
    return false;
}

std::optional<QString> resolveContentLinks(const QJsonValue &value, bool html, bool preferOfficialWeb)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    QString text = value.isString() ? value.toString() : scalarText(value).value_or(QString());
    if (!html)
        text = plainTextOf(text);

    HostRegistry &hosts = HostRegistry::instance();
    std::optional<QString> apiBase;
    if (hosts.apiMode() == QLatin1String("zpq"))
        apiBase = hosts.webContentHost();
    else
        apiBase = hosts.baseUrl();

    std::optional<QString> officialBase;
    if (preferOfficialWeb || !apiBase) {
        const QString domain = RemoteConfig::instance().derived().officialWebDomain.trimmed();
        QUrl url(domain);
        if (!domain.isEmpty() && url.host().isEmpty())
            url = QUrl(QStringLiteral("https://") + domain);
        if (!domain.isEmpty() && url.isValid() && !url.host().isEmpty())
            officialBase = (url.scheme().isEmpty() ? QStringLiteral("https") : url.scheme()) + QStringLiteral("://") +
                           url.host() + QLatin1Char('/');
    }
    const QString langSegment = hyphenated(AppIdentity::lang());
    // Without an API host and an official site there is no base: links keep their relative form.
    const QString contentBase = apiBase || !officialBase
                                    ? apiBase.value_or(QString()) + QStringLiteral("/proxy/web-content/")
                                    : *officialBase;
    const QString languageBase = contentBase + langSegment + QLatin1Char('/');
    const QString rootBase = officialBase.value_or(contentBase);
    // With API base A, language "zh_hans" and no official site, "/x" becomes
    // "A/proxy/web-content/x" and "internal:x" becomes "A/proxy/web-content/zh-hans/x".
    const QString internalBase =
        officialBase ? QString(*officialBase).replace(QStringLiteral("{{lang}}"), langSegment) : languageBase;
    if (!apiBase && !officialBase)
        return text;

    // Links (href) go to the official site when there is one, while sources (src) stay on the
    // content proxy as long as an API base exists. The bases end in "/", which replaces the slash
    // each pattern consumes.
    if (html) {
        text.replace(QStringLiteral("href=\"/"), QStringLiteral("href=\"") + rootBase);
        text.replace(QStringLiteral("href=\"internal:"), QStringLiteral("href=\"") + internalBase);
        text.replace(QStringLiteral("src=\"/"), QStringLiteral("src=\"") + contentBase);
        text.replace(QStringLiteral("src=\"internal:"), QStringLiteral("src=\"") + languageBase);
        return text;
    }
    if (text.startsWith(QLatin1Char('/')))
        text = rootBase + text.mid(1);
    // 9 is the length of "internal:".
    if (text.startsWith(QLatin1String("internal:")))
        text = internalBase + text.mid(9);
    return text;
}

}  // namespace mirrow::app
