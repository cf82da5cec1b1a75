/*
 * Builds the description of the device at start and hands it to the log and the analytics.
 * setupDeviceContext() reads the stored id and the platform's device record, fills the thread's
 * DeviceContext, settles the device id and then publishes the map from deviceDefaultParameters().
 * That map is read back from AppIdentity, DeviceContext and LocaleModel, so the values set here
 * must be in place before it is built.
 */
#include "device_context.h"

#include <QCryptographicHash>

#include "app_identity.h"
#include "core/analytics/analytics_service.h"
#include "core/identity/device_model.h"
#include "core/i18n/locale_model.h"
#include "core/logs/log_shipping_agent.h"
#include "core/secure/secure_store.h"
#include "core/tunnel_state.h"
#include "crypto/secure_random.h"
#include "platform/device_info.h"
#include "platform/platform_error.h"
#include "platform/platform_registry.h"
#include "platform/screen_info.h"

namespace mirrow::app {
namespace {

// The secure key under which a generated device id is kept, so the service sees one device across starts.
const QString kDeviceIdKey = QStringLiteral("deviceID");
constexpr double kLargeScreenSide = 600.0;
constexpr int kRandomIdBytes = 32;

QString randomId()
{
    const std::optional<QByteArray> bytes = engine::secureRandomBytes(kRandomIdBytes);
    if (!bytes)
        throw platform::PlatformError(QStringLiteral("no secure random source"));
    // 32 random bytes become 44 Base64 characters and then 32 hexadecimal digits, the same form as
    // an id made from the GUID.
    return md5HexOrEmpty(QString::fromLatin1(bytes->toBase64()));
}

bool computeLargeScreen()
{
    auto screen = platform::registry().find<platform::ScreenInfo>();
    if (!screen)
        return false;
    const auto metrics = screen->firstView();
    if (metrics.devicePixelRatio == 0)
        return false;
    // The shorter side counts, divided by the pixel ratio: 1600 x 1200 at ratio 2 gives 600 and is
    // large, 1600 x 1198 gives 599 and is not.
    const int shortest = std::min(metrics.physicalSize.width(), metrics.physicalSize.height());
    return shortest / metrics.devicePixelRatio >= kLargeScreenSide;
}

}  // namespace

DeviceContext &DeviceContext::current()
{
    // Each thread has its own, holding default values until it is filled there, while AppIdentity
    // is shared by the whole process.
    thread_local DeviceContext context;
    return context;
}

QString md5HexOrEmpty(const QString &text)
{
    if (text.isEmpty())
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QVariantMap deviceDefaultParameters(bool globalMode)
{
    const auto &context = DeviceContext::current();
    const auto &locale = LocaleModel::instance();

    QVariantMap map;
    map.insert("app", AppIdentity::app());
    map.insert("version", AppIdentity::version());
    map.insert("build", AppIdentity::build());
    map.insert("source", AppIdentity::source());
    map.insert("channel", AppIdentity::channel());
    map.insert("platform", AppIdentity::platform());
    map.insert("device", AppIdentity::device());
    map.insert("device_model", context.deviceModelName);
    map.insert("os_version", AppIdentity::osVersion());
    map.insert("global_mode", globalMode);
    // The key stays in the map with a null value when the two sources agree, whereas
    // "country_manual" is left out when the countries agree.
    map.insert("clipboard_source",
               AppIdentity::clipboardSource() != AppIdentity::source() ? QVariant(AppIdentity::clipboardSource())
                                                                        : QVariant());
    map.insert("country", locale.detectedCountry());
    if (locale.chosenCountry() != locale.detectedCountry())
        map.insert("country_manual", locale.chosenCountry());
    return map;
}

QCoro::Task<> setupDeviceContext(const TunnelState *tunnel)
{
    // Worked out before the first co_await, so `tunnel` is not touched after a suspension.
    const bool globalMode = !tunnel || tunnel->isGlobalMode();
    const auto stored = co_await secureRead(kDeviceIdKey);
    auto info = platform::require<platform::DeviceInfo>();
    const platform::DeviceRecord record = co_await info->deviceRecord();

    auto &context = DeviceContext::current();
    context.rawInfo = record.raw;
    context.systemGUID = record.systemGUID;
    context.deviceName = record.computerName;
    context.deviceBrand = QStringLiteral("apple");
    context.deviceModel = record.model;
    context.deviceModelName = deviceModelName(record.model);
    if (context.deviceModelName.isEmpty())
        context.deviceModelName = record.model;
    // An empty version leaves in place what osVersion() already has or computes.
    if (!record.osVersion.isEmpty())
        AppIdentity::setOsVersion(record.osVersion);

    // A stored id wins, then the hash of the GUID, then a random id. Only the random one is
    // written, as the same GUID gives the same hash at the next start.
    QString id = stored.value_or(QString());
    if (id.isEmpty()) {
        id = md5HexOrEmpty(record.systemGUID);
        if (id.isEmpty()) {
            id = randomId();
            // Without this a machine with no GUID would count as a new device at every start.
            co_await secureWrite(kDeviceIdKey, id);
        }
    }

    context.largeScreen = computeLargeScreen();
    AppIdentity::setDevice(id);

    const QVariantMap defaults = deviceDefaultParameters(globalMode);
    mergeLogAttributes(defaults);
    // A copy, so "test_hub" reaches the analytics but not the log attributes.
    QVariantMap analytics = defaults;
    // No host registry yet: the current host counts as a known one.
    analytics.insert("test_hub", QVariant());
    addAnalyticsDefaults(analytics);

    // This platform offers no in-app purchase store.
    context.storePurchaseAvailable = false;
}

}  // namespace mirrow::app
