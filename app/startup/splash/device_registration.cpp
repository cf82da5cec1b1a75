/*
 * Reports the running version to the service and remembers it once the report is accepted.
 * registerDevice reads the stored version text, lets registrationType turn it into an optional
 * type, sends the request and only then overwrites the stored text. That order matters: after a
 * failed request the old text is still there, so the next run works out the same type again.
 */
#include "device_registration.h"

#include "api/api_client.h"
#include "api/request_signer.h"
#include "core/analytics/analytics_service.h"
#include "core/config/version_rules.h"
#include "core/identity/app_identity.h"
#include "core/identity/device_context.h"
#include "core/logs/app_log.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"

namespace mirrow::app {
namespace {

const QString kVersionKey = QStringLiteral("version");

// None for text that is not a whole number, so that a malformed build is not mistaken for build 0.
std::optional<qint64> integerOf(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

}  // namespace

std::optional<QString> registrationType(const std::optional<QString> &stored, const QString &version,
                                        const QString &build)
{
    if (!stored)
        return QStringLiteral("new");
    // With "1.4.0+9" stored, version 1.4.0 build 10 is an "update": the versions tie and the
    // builds compare as numbers, where 9 < 10 (as text "9" would sort after "10"). With "1.4.0"
    // stored there is no build to compare, so the result is none.
    const QStringList parts = stored->split(QLatin1Char('+'));
    if (isVersionNewer(version, parts.value(0)))
        return QStringLiteral("update");
    if (parts.size() > 1 && !parts.at(1).isEmpty()) {
        const auto storedBuild = integerOf(parts.at(1));
        const auto currentBuild = integerOf(build);
        if (storedBuild && currentBuild && *storedBuild < *currentBuild)
            return QStringLiteral("update");
    }
    return std::nullopt;
}

QCoro::Task<> registerDevice(std::shared_ptr<ApiClient> api)
{
    try {
        auto &locator = ServiceLocator::instance();
        if (!api || !locator.isReady<PreferencesStore>())
            co_return;
        auto preferences = locator.get<PreferencesStore>();
        const std::optional<QString> stored = preferences->prefsGetString(kVersionKey);
        const QString version = AppIdentity::version();
        const QString build = AppIdentity::build();
        const std::optional<QString> type = registrationType(stored, version, build);

        FieldMap fields{{QStringLiteral("bundleId"), AppIdentity::bundleID()},
                        {QStringLiteral("uuid"), md5Hex(std::optional<QString>(DeviceContext::current().systemGUID))}};
        // The field is left out altogether when no type applies; the device is still registered.
        if (type)
            fields.insert(QStringLiteral("type"), *type);
        RequestOptions options;
        options.params = std::move(fields);
        options.mode = QStringLiteral("post");
        const QString path =
            api->selectApiPath(QStringLiteral("/api/v3/device/register"), QStringLiteral("/api/v2/device/register"));
        const ReplyEnvelope reply = co_await api->sendRequest(path, std::move(options));
        if (reply.isError())
            co_return;
        const QString current = version + QLatin1Char('+') + build;
        // An unchanged version needs no write. It has no type either, so skipping the event below
        // loses nothing.
        if (stored == current)
            co_return;
        co_await preferences->prefsSetString(kVersionKey, current);
        // A stored version newer than this one (or without a build) has no type: nothing to report then.
        if (type)
            co_await logAnalyticsEvent(QStringLiteral("first_open_hub_connected_") + *type);
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("Device registration failed: ") + QString::fromUtf8(error.what()));
    }
}

}  // namespace mirrow::app
