/*
 * Passes events, defaults, user properties and the user id to the platform's analytics client,
 * logging its failures instead of raising them. initAnalyticsPlatform has to finish before an
 * AnalyticsService is constructed: the constructor looks at the readiness flag once, and a service
 * built earlier stays without a client. Defaults and properties are recorded in the service before
 * the client is asked. The free functions at the end look the service up on each call and run its
 * method of the same name.
 */
#include "analytics_service.h"

#include <atomic>

#include "core/values/text_forms.h"
#include "core/identity/app_identity.h"
#include "core/logs/caught.h"
#include "core/logs/redaction.h"
#include "core/service_locator.h"
#include "platform/analytics.h"
#include "platform/platform_registry.h"

namespace mirrow::app {
namespace {

// The analytics client refuses longer texts.
constexpr qsizetype kMaxTextLength = 100;

// Atomic, so one thread can read the flag while another sets it.
std::atomic<bool> &platformReady()
{
    static std::atomic<bool> ready{false};
    return ready;
}

// Bool is not in the list: sanitizeAnalyticsParams turns it into 1 or 0 before asking here.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// The values go in by position, so their order has to follow the fields of AnalyticsOptions.
platform::AnalyticsOptions platformOptions(const ServiceOptions &options)
{
    return {options.apiKey,    options.appId,         options.messagingSenderId,
            options.projectId, options.storageBucket, options.bundleId};
}

// Null while the service is not ready, which makes the free functions below do nothing. The
// pointer shares ownership, so the service stays alive while a caller is suspended in one of its
// methods.
std::shared_ptr<AnalyticsService> readyService()
{
    auto &locator = ServiceLocator::instance();
    return locator.isReady<AnalyticsService>() ? locator.get<AnalyticsService>() : nullptr;
}

}  // namespace

void sanitizeAnalyticsParams(QVariantMap &params, bool keepObjects)
{
    for (auto it = params.begin(); it != params.end(); ++it) {
        QVariant &value = it.value();
        // A secret name settles the entry whatever the type of its value: the placeholder goes in
        // and the remaining steps are skipped.
        if (isSecretFieldName(it.key())) {
            value = redactedPlaceholder();
            continue;
        }
        if (value.typeId() == QMetaType::Bool)
            value = value.toBool() ? 1 : 0;
        else if (!keepObjects && value.typeId() != QMetaType::QString && !isNumber(value))
            value = textForm(redactSecretsIn(value));
        else
            value = redactSecretsIn(value);
        // Covers texts made by the branches above as well as those passed in. Redaction comes
        // before the cut, since a secret shortened by the limit might no longer be recognized. A
        // text of 130 units keeps its first 100.
        if (value.typeId() == QMetaType::QString) {
            QString text = redactSecrets(value.toString());
            if (text.size() > kMaxTextLength)
                text.truncate(kMaxTextLength);
            value = text;
        }
    }
}

QCoro::Task<> initAnalyticsPlatform()
{
    try {
        const QString bundle = AppIdentity::bundleID();
        if (!hasServiceOptions(bundle) || platformReady())
            co_return;
        auto core = platform::registry().find<platform::AnalyticsCore>();
        if (!core)
            co_return;
        co_await core->initialize(platformOptions(serviceOptionsForBundle(bundle)));
        // Reached only when initialize did not raise, so after a failure the flag stays false and
        // a later call tries again.
        platformReady() = true;
    } catch (...) {
        // The app runs without analytics.
        logCaught(QStringLiteral("Starting the analytics platform"));
    }
}

bool analyticsPlatformReady() { return platformReady(); }

void resetAnalyticsPlatform() { platformReady() = false; }

AnalyticsService::AnalyticsService()
{
    if (platformReady()) {
        try {
            m_client = platform::registry().find<platform::AnalyticsClient>();
        } catch (...) {
            logCaught(QStringLiteral("Creating the analytics client"));
            m_client.reset();
        }
    }
    // The task is not awaited, as a constructor cannot suspend. A QCoro task starts at once, so
    // "type" is already recorded when the constructor returns.
    setAnalyticsUserProperty(QStringLiteral("type"), std::nullopt);
}

QCoro::Task<> AnalyticsService::logAnalyticsEvent(QString name, QVariantMap params)
{
    if (!m_client)
        co_return;
    // The local copy keeps the client alive while the call is suspended, even if the service is
    // destroyed meanwhile.
    auto client = m_client;
    try {
        sanitizeAnalyticsParams(params);
        co_await client->logEvent(std::move(name), std::move(params));
    } catch (...) {
        // Includes names the client reserves for itself: such an event is dropped.
        logCaught(QStringLiteral("Logging an analytics event"));
    }
}

QCoro::Task<> AnalyticsService::addAnalyticsDefaults(QVariantMap defaults)
{
    sanitizeAnalyticsParams(defaults, true);
    // Merges by key: with {a: 1, b: 2} recorded, adding {b: 3} leaves {a: 1, b: 3}, while the
    // client receives just {b: 3}. This has to happen before `defaults` is moved away below.
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_defaultParameters.insert(it.key(), it.value());
    if (!m_client)
        co_return;
    auto client = m_client;
    try {
        co_await client->setDefaultEventParameters(std::move(defaults));
    } catch (...) {
        logCaught(QStringLiteral("Adding the analytics defaults"));
    }
}

QCoro::Task<> AnalyticsService::setAnalyticsUserProperty(QString name, std::optional<QString> value)
{
    // A missing value keeps its key with an invalid QVariant, so a cleared property differs from
    // one that was never set.
    m_userProperties.insert(name, value ? QVariant(*value) : QVariant());
    if (!m_client)
        co_return;
    auto client = m_client;
    try {
        co_await client->setUserProperty(std::move(name), std::move(value));
    } catch (...) {
        logCaught(QStringLiteral("Setting an analytics user property"));
    }
}

QCoro::Task<> AnalyticsService::setAnalyticsUserId(std::optional<QString> id)
{
    m_userProperties.insert(QStringLiteral("uid"), id ? QVariant(*id) : QVariant());
    if (!m_client)
        co_return;
    auto client = m_client;
    try {
        co_await client->setUserId(std::move(id));
    } catch (...) {
        logCaught(QStringLiteral("Setting the analytics user id"));
    }
}

QCoro::Task<> AnalyticsService::logCheckoutEvent(std::optional<QString> coupon, QList<CheckoutItem> items,
                                                 double total, QString currency)
{
    if (m_client) {
        auto client = m_client;
        QVariantList maps;
        for (const CheckoutItem &item : items)
            maps.append(item.toMap());
        try {
            co_await client->logBeginCheckout(total, analyticsCurrency(currency), std::move(maps), std::move(coupon));
        } catch (...) {
            logCaught(QStringLiteral("Logging a checkout event"));
        }
    }
    // Stands outside the client check and the try, so it also runs without a client or after a
    // failed log call.
    co_await logAttributionEvent({});
}

QCoro::Task<> AnalyticsService::logAttributionEvent(QVariantMap) { co_return; }

std::vector<std::shared_ptr<AnalyticsRouteObserver>> AnalyticsService::analyticsRouteObservers() const
{
    if (!m_client)
        return {};
    return {std::make_shared<AnalyticsRouteObserver>(m_client)};
}

QCoro::Task<> logAnalyticsEvent(QString name, QVariantMap params)
{
    if (auto service = readyService())
        co_await service->logAnalyticsEvent(std::move(name), std::move(params));
}

QCoro::Task<> logAttributionEvent(QVariantMap params)
{
    if (auto service = readyService())
        co_await service->logAttributionEvent(std::move(params));
}

QCoro::Task<> addAnalyticsDefaults(QVariantMap defaults)
{
    if (auto service = readyService())
        co_await service->addAnalyticsDefaults(std::move(defaults));
}

QCoro::Task<> setAnalyticsUserProperty(QString name, std::optional<QString> value)
{
    if (auto service = readyService())
        co_await service->setAnalyticsUserProperty(std::move(name), std::move(value));
}

QCoro::Task<> setAnalyticsUserId(std::optional<QString> id)
{
    if (auto service = readyService())
        co_await service->setAnalyticsUserId(std::move(id));
}

// Returns a copy, which stays usable after the service is gone.
QVariantMap analyticsDefaultParameters()
{
    auto service = readyService();
    return service ? service->defaultParameters() : QVariantMap();
}

}  // namespace mirrow::app
