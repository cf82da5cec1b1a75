#include "log_shipping_agent.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <chrono>

#include "app_log.h"
#include "core/config/remote_config.h"
#include "core/deployment_settings.h"
#include "core/values/server_values.h"
#include "core/values/text_forms.h"
#include "core/logs/caught.h"
#include "core/secure/secure_store.h"
#include "core/service_locator.h"
#include "redaction.h"

namespace mirrow::app {
namespace {

using namespace std::chrono_literals;

const QString kTokenKey = QStringLiteral("newRelicToken");
const QString kPlatformTokenMember = QStringLiteral("macosToken");
const QString kEventsConfigKey = QStringLiteral("new_relic_log_events");
const QString kTokenConfigKey = QStringLiteral("new_relic_token");
const QString kEndpointSetting = QStringLiteral("logShipping/endpoint");
// The header that carries the service token; the token never goes into the URL.
const QByteArray kTokenHeader = QByteArrayLiteral("Api-Key");
// A record that has not gone out by then is dropped.
constexpr auto kPostTimeout = 15s;
// The collector's answer is never read: the client holds at most this much of it, and it is thrown away.
constexpr qint64 kReplyBufferBytes = 16 * 1024;

struct ShippingState {
    QVariantMap attributes;
    QVariantMap switches;
    QString token;
};

// Each execution context keeps its own state, as it keeps its own services.
ShippingState &state()
{
    thread_local ShippingState shipping;
    return shipping;
}

std::optional<QJsonObject> jsonObject(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QString> platformToken(const QJsonObject &tokens)
{
    const QJsonValue value = tokens.value(kPlatformTokenMember);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value.isString() ? value.toString() : textForm(value.toVariant());
}

}  // namespace

// The token travels only over TLS; plain HTTP is accepted for this machine's own address (tests, local relays).
QUrl logShippingEndpoint()
{
    const QUrl url(DeploymentSettings::text(kEndpointSetting), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    if (url.scheme() == QLatin1String("https"))
        return url;
    const QHostAddress address(url.host());
    const bool loopback = url.host() == QLatin1String("localhost") || (!address.isNull() && address.isLoopback());
    return url.scheme() == QLatin1String("http") && loopback ? url : QUrl();
}

LogShippingAgent::LogShippingAgent() = default;

LogShippingAgent::~LogShippingAgent() = default;

void LogShippingAgent::send(const QVariantMap &record)
{
    const QString token = state().token;
    if (token.isEmpty())
        return;
    const QUrl endpoint = logShippingEndpoint();
    if (endpoint.isEmpty())
        return;

    QVariantMap body = redactSecretsIn(record).toMap();
    body.insert(QStringLiteral("timestamp"), QDateTime::currentMSecsSinceEpoch());
    body.insert(QStringLiteral("attributes"), redactSecretsIn(state().attributes));

    // Made at the first record: most runs ship nothing, and the start does not pay for the network stack.
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader(kTokenHeader, token.toUtf8());
    request.setTransferTimeout(static_cast<int>(std::chrono::milliseconds(kPostTimeout).count()));
    QNetworkReply *reply =
        m_network->post(request, QJsonDocument(QJsonObject::fromVariantMap(body)).toJson(QJsonDocument::Compact));
    // The transfer time-out only watches for silence; a collector that trickles must not hold the record
    // open, so a timer bounds the whole exchange.
    reply->setReadBufferSize(kReplyBufferBytes);
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply] { reply->skip(reply->bytesAvailable()); });
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(kPostTimeout);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply] {
        if (reply->error() != QNetworkReply::NoError)
            debugLog(QStringLiteral("Log record not delivered: %1").arg(reply->errorString()));
        reply->deleteLater();
    });
}

const QVariantMap &logAttributes() { return state().attributes; }

void mergeLogAttributes(const QVariantMap &attributes)
{
    QVariantMap &current = state().attributes;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        const QVariant old = current.value(it.key());
        if (old.typeId() == QMetaType::QVariantMap && it.value().typeId() == QMetaType::QVariantMap) {
            QVariantMap merged = old.toMap();
            const QVariantMap added = it.value().toMap();
            for (auto entry = added.cbegin(); entry != added.cend(); ++entry)
                merged.insert(entry.key(), entry.value());
            current.insert(it.key(), merged);
        } else {
            current.insert(it.key(), it.value());
        }
    }
}

const QVariantMap &logEventSwitches() { return state().switches; }

bool isLogEventOn(const QString &kind)
{
    const QVariantMap &switches = state().switches;
    return !switches.contains(kind) || parseFlag(switches.value(kind));
}

QCoro::Task<> applyLogShippingConfig()
{
    const RemoteConfig &config = RemoteConfig::instance();
    if (auto switches = jsonObject(config.value(kEventsConfigKey).value_or(QStringLiteral("{}"))))
        state().switches = switches->toVariantMap();

    bool start = false;
    std::optional<QString> token;
    try {
        const QString configured = config.value(kTokenConfigKey).value_or(QStringLiteral("{}"));
        const std::optional<QString> stored = co_await secureRead(kTokenKey);
        if (!configured.isEmpty() && configured != stored) {
            co_await secureWrite(kTokenKey, configured);
            if (auto tokens = jsonObject(configured)) {
                token = platformToken(*tokens);
                start = true;
            }
        }
    } catch (...) {
        // The switches are applied; the token waits for the next configuration.
        logCaught(QStringLiteral("Applying the log-shipping token"));
    }
    if (start)
        co_await startLogShipping(token);
}

QCoro::Task<> startLogShipping(std::optional<QString> token)
{
    QString chosen = token.value_or(QString());
    if (!token)
        chosen = co_await readLogShippingToken();
    state().token = chosen;
}

QCoro::Task<QString> readLogShippingToken()
{
    try {
        const std::optional<QString> stored = co_await secureRead(kTokenKey);
        if (stored) {
            if (auto tokens = jsonObject(*stored))
                co_return platformToken(*tokens).value_or(QString());
        }
    } catch (...) {
        // No storage in this context: no token.
        logCaught(QStringLiteral("Reading the log-shipping token"));
    }
    co_return QString();
}

QCoro::Task<> sendRemoteLog(QVariantMap record)
{
    try {
        auto &locator = ServiceLocator::instance();
        if (locator.isReady<LogShippingAgent>())
            locator.get<LogShippingAgent>()->send(record);
    } catch (...) {
        // A record that cannot be handed over is dropped; logging never disturbs the caller.
        logCaught(QStringLiteral("Handing a record to log shipping"));
    }
    co_return;
}

void resetLogShippingState() { state() = ShippingState{}; }

}  // namespace mirrow::app
