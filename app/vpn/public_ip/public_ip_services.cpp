/*
 * Asks the public web services for the address and country, and supplies the list of STUN servers.
 * Each web lookup takes its URL from PublicIpServiceUrls, sends it through plainGet() and reduces
 * the answer to checked or shortened text. A source that is switched off by an unusable URL, fails
 * or answers nonsense yields empty values, which let the detector move on to its next source. STUN
 * servers come from the remote configuration if it names any, otherwise from the deployment
 * settings.
 */
#include "public_ip_services.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "api/api_client.h"
#include "core/config/remote_config.h"
#include "core/deployment_settings.h"
#include "core/logs/log_shipping_agent.h"
#include "core/service_locator.h"

namespace mirrow::app {
namespace {

// Public services that answer without an account; any other service with the same answers will do.
const QString kDefaultEchoUrl = QStringLiteral("https://api.ipify.org");
// A base address only: fetchCountryOfIp() appends the path and the IP address, while the other two
// URLs are requested as they stand.
const QString kDefaultCountryUrl = QStringLiteral("https://get.geojs.io");
const QString kDefaultSummaryUrl = QStringLiteral("https://ipinfo.io/json");
// Host and port pairs separated by "|", in the order in which they are tried. The first literal
// ends with the separator because the two are joined into one text.
const QString kDefaultStunServers = QStringLiteral(
    "stun.cloudflare.com:3478|stun.stunprotocol.org:3478|stun.sipgate.net:3478|stun.ekiga.net:3478|"
    "stun.voipbuster.com:3478");
// Answers are a few dozen bytes; a service that sends more is not answering the question.
constexpr qsizetype kMaxAnswerChars = 4096;

// An unusable setting gives no URL, not the fallback, so the source is skipped. That covers plain
// http, a missing host and text that is not a URL; spaces around the value do no harm.
std::optional<QUrl> httpsUrl(const QString &key, const QString &fallback)
{
    const QUrl url(DeploymentSettings::text(key, fallback).trimmed());
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

void reportGeoLookupFailure(const QUrl &url, const QString &reason)
{
    if (isLogEventOn(QStringLiteral("api_error")))
        return;  // the request client has reported the failure already
    // Reached when the request client's own event is off; this one must then be switched on for
    // the failure to be sent, so one failure does not give two records.
    if (!isLogEventOn(QStringLiteral("get_ip_geo_error")))
        return;
    QVariantMap record{{QStringLiteral("message"), QStringLiteral("Error fetching IP geo: ") + url.toString()},
                       {QStringLiteral("reason"), reason.isEmpty() ? QStringLiteral("Unknown reason") : reason}};
    sendRemoteLog(std::move(record));
}

// The data of a plain GET, or none after reporting the failure.
QCoro::Task<std::optional<QJsonValue>> plainGet(QUrl url, std::optional<std::chrono::milliseconds> timeout)
{
    auto &locator = ServiceLocator::instance();
    if (!locator.isReady<ApiClient>())
        co_return std::nullopt;
    std::shared_ptr<ApiClient> client = locator.get<ApiClient>();
    // The URL is passed as a complete one, with the common additions and the signing turned off,
    // since these services answer without an account.
    GetOptions options;
    options.absoluteUrl = true;
    options.addCommon = false;
    options.sign = false;
    // Without a timeout from the caller, the default in GetOptions stays in force.
    if (timeout)
        options.timeout = *timeout;
    try {
        const QString address = url.toString();
        const ReplyEnvelope reply = co_await client->sendGetRequest(address, std::move(options));
        if (!reply.isError())
            co_return reply.data();
        reportGeoLookupFailure(url, reply.error().value(QLatin1String("reason")).toString());
    } catch (const std::exception &error) {
        reportGeoLookupFailure(url, QString::fromUtf8(error.what()));
    }
    co_return std::nullopt;
}

// Overlong text is rejected, not cut: 4096 characters pass and 4097 give an empty text, counted
// before trimming. Trimming removes the line break that a plain-text answer may end with.
QString boundedText(const std::optional<QJsonValue> &value)
{
    if (!value || !value->isString())
        return {};
    const QString text = value->toString();
    return text.size() > kMaxAnswerChars ? QString() : text.trimmed();
}

}  // namespace

PublicIpServiceUrls PublicIpServiceUrls::fromSettings()
{
    // The values are filled in by position, so their order must match the declaration: echo,
    // country, summary.
    return {httpsUrl(QStringLiteral("publicIp/echo_url"), kDefaultEchoUrl),
            httpsUrl(QStringLiteral("publicIp/country_url"), kDefaultCountryUrl),
            httpsUrl(QStringLiteral("publicIp/summary_url"), kDefaultSummaryUrl)};
}

// Parsing and printing again gives equal addresses one spelling, for example without leading zeros
// or capitals in IPv6 groups. The detector relies on this when it compares addresses as text and
// uses them as cache keys. Anything that is not an IP address, or is longer than 64 characters,
// becomes empty.
QString normalisedIp(const QString &text)
{
    QHostAddress address;
    if (text.isEmpty() || text.size() > 64 || !address.setAddress(text.trimmed()))
        return {};
    return address.toString();
}

QList<StunServer> builtInStunServers()
{
    QList<StunServer> servers;
    const QString list = DeploymentSettings::text(QStringLiteral("publicIp/stun_servers"), kDefaultStunServers);
    // Empty parts are skipped, so a doubled or trailing "|" adds no server.
    for (const QString &entry : list.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        servers.append(parseHostPort(entry.trimmed()));
    return servers;
}

QList<StunServer> stunServers()
{
    const QString configured = RemoteConfig::instance().text(QStringLiteral("stun_servers"));
    if (!configured.isEmpty()) {
        const QJsonDocument document = QJsonDocument::fromJson(configured.toUtf8());
        QList<StunServer> servers;
        // Text that is not a JSON array gives an empty array here, so a broken configuration ends
        // at the built-in list, as does an array holding only empty texts. A single usable entry
        // is enough to replace that list entirely.
        for (const QJsonValue &item : document.array()) {
            const QString text = item.isString() ? item.toString() : item.toVariant().toString();
            if (!text.isEmpty())
                servers.append(parseHostPort(text));
        }
        if (!servers.isEmpty())
            return servers;
    }
    return builtInStunServers();
}

QCoro::Task<QString> lookupIpEcho(std::optional<std::chrono::milliseconds> timeout)
{
    const PublicIpServiceUrls urls = PublicIpServiceUrls::fromSettings();
    if (!urls.echo)
        co_return QString();
    const std::optional<QJsonValue> answer = co_await plainGet(*urls.echo, timeout);
    // An error page sent as a normal answer fails the address check and counts as no address.
    const QString ip = normalisedIp(boundedText(answer));
    co_return ip;
}

QCoro::Task<QString> fetchCountryOfIp(QString ip, std::optional<std::chrono::milliseconds> timeout)
{
    const PublicIpServiceUrls urls = PublicIpServiceUrls::fromSettings();
    if (!urls.country)
        co_return QString();
    QUrl url = *urls.country;
    QString path = url.path();
    // Avoids a double slash: a configured path of "/geo/" becomes "/geo" before "/v1/ip/country/"
    // is added.
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // The address was checked as an IP address before it gets here, so it cannot change the path.
    url.setPath(path + QStringLiteral("/v1/ip/country/") + ip);
    const std::optional<QJsonValue> answer = co_await plainGet(url, timeout);
    const QString country = boundedText(answer);
    co_return country;
}

QCoro::Task<IpAndCountry> fetchIpAndCountry(std::optional<std::chrono::milliseconds> timeout)
{
    const PublicIpServiceUrls urls = PublicIpServiceUrls::fromSettings();
    if (!urls.summary)
        co_return IpAndCountry();
    const std::optional<QJsonValue> data = co_await plainGet(*urls.summary, timeout);
    if (!data)
        co_return IpAndCountry();
    if (!data->isObject()) {
        reportGeoLookupFailure(*urls.summary, QStringLiteral("not a JSON object"));
        co_return IpAndCountry();
    }
    const QJsonObject object = data->toObject();
    QVariantMap metadata;
    // Only fields present in the answer are copied, so the log attributes get no empty values; an
    // answer with none of them leaves the attributes untouched.
    for (const char *key : {"ip", "hostname", "city", "region", "org"})
        if (object.contains(QLatin1String(key)))
            metadata.insert(QLatin1String(key), object.value(QLatin1String(key)).toVariant());
    if (!metadata.isEmpty()) {
        QVariantMap attributes;
        attributes.insert(QStringLiteral("ip_metadata"), metadata);
        mergeLogAttributes(attributes);
    }
    IpAndCountry found;
    // The two values are independent: an invalid address becomes empty while the country is kept,
    // cut to 16 characters. The caller caches the pair only when both are filled.
    found.ip = normalisedIp(object.value(QLatin1String("ip")).toString());
    found.country = object.value(QLatin1String("country")).toString().left(16);
    co_return found;
}

}  // namespace mirrow::app
