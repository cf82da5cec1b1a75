/*
 * Keeps one process-wide set of identity values and picks the analytics options that belong to a
 * bundle id. Getters that go through lazy() compute a value from a preference or the system at the
 * first read and return the stored one afterwards. Setters write the same slot, so a set value
 * wins over the computed one. A read made before the preferences store is ready keeps its
 * fallback, so code that needs the saved value has to read later.
 */
#include "app_identity.h"

#include <QCoreApplication>
#include <QSysInfo>

#include "core/deployment_settings.h"
#include "core/logs/caught.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"
#include "platform/package_info.h"
#include "platform/platform_registry.h"

namespace mirrow::app {
namespace {

// An empty optional means not yet computed or set; a stored empty text counts as a value and is
// not computed again.
struct Values {
    std::optional<QString> app, clipboardSource, channel, device, osVersion, lang;
    std::optional<platform::PackageInfoValues> package;
    std::optional<bool> storeBuild;
};

Values &values()
{
    static Values v;
    return v;
}

// The preference `key` when the store is there and holds a text, else `fallback`.
QString preferenceOr(const QString &key, const QString &fallback)
{
    auto &locator = ServiceLocator::instance();
    if (!locator.isReady<PreferencesStore>())
        return fallback;
    try {
        return locator.get<PreferencesStore>()->prefsGetString(key).value_or(fallback);
    } catch (...) {
        logCaught(QStringLiteral("Reading an identity preference"));
        return fallback;
    }
}

// Asks the platform once and keeps the answer, or default values when no PackageInfo is
// registered. The reference points into values(), so it must not be held across reset(); the
// callers copy one field at once.
const platform::PackageInfoValues &package()
{
    auto &v = values();
    if (!v.package) {
        if (auto info = platform::registry().find<platform::PackageInfo>())
            v.package = info->info();
        else
            v.package = platform::PackageInfoValues{};
    }
    return *v.package;
}

QString lazy(std::optional<QString> &slot, const std::function<QString()> &compute)
{
    if (!slot)
        slot = compute();
    return *slot;
}

}  // namespace

QString AppIdentity::app()
{
    return lazy(values().app, [] { return preferenceOr(QStringLiteral("app"), QStringLiteral("vesk")); });
}
void AppIdentity::setApp(const QString &app) { values().app = app; }

QString AppIdentity::clipboardSource()
{
    return lazy(values().clipboardSource,
                [] { return preferenceOr(QStringLiteral("resetSource"), QStringLiteral("mirrow")); });
}
void AppIdentity::setClipboardSource(const QString &source) { values().clipboardSource = source; }

QString AppIdentity::channel()
{
    return lazy(values().channel, [] { return preferenceOr(QStringLiteral("resetChannel"), QStringLiteral("seo")); });
}
void AppIdentity::setChannel(const QString &channel)
{
    values().channel = channel;
    // The store-build answer was derived from the old channel; dropping it makes isStoreBuild()
    // compare again.
    values().storeBuild.reset();
}

QString AppIdentity::device() { return values().device.value_or(QString()); }
void AppIdentity::setDevice(const QString &device) { values().device = device; }

QString AppIdentity::osVersion() { return lazy(values().osVersion, [] { return QSysInfo::prettyProductName(); }); }
void AppIdentity::setOsVersion(const QString &osVersion) { values().osVersion = osVersion; }

QString AppIdentity::lang() { return values().lang.value_or(QStringLiteral("en")); }
void AppIdentity::setLang(const QString &lang) { values().lang = lang; }

QString AppIdentity::bundleID() { return package().packageName; }
QString AppIdentity::version() { return package().version; }
QString AppIdentity::build() { return package().buildNumber; }

QString AppIdentity::executableFolder() { return QCoreApplication::applicationDirPath() + QLatin1Char('/'); }

// Goes by osVersion(), so a name given to setOsVersion() decides this too; upper and lower case do
// not matter.
bool AppIdentity::isLegacyOs() { return osVersion().toLower().contains(QLatin1String("windows 7")); }

QString AppIdentity::storeChannelFor(const QString &bundleID)
{
    static const QHash<QString, QString> kStoreChannels = {
        {"net.ossel.appstore", "appstore"},      {"com.quenlark.app", "googleplay"},
        {"com.quenlark.store", "googleplay"},    {"com.quenlark.macos", "macappstore"},
        {"com.brindwell.appstore", "vesk_appstore"}, {"com.brindwell.app", "googleplay"},
    };
    return kStoreChannels.value(bundleID);
}

bool AppIdentity::isStoreBuild()
{
    auto &v = values();
    if (!v.storeBuild) {
        const QString store = storeChannelFor(bundleID());
        // For "com.quenlark.macos" the table gives "macappstore", so the default channel "seo"
        // answers false and the channel "macappstore" true. The empty check keeps a bundle outside
        // the table from matching an empty channel.
        v.storeBuild = !store.isEmpty() && store == channel();
    }
    return *v.storeBuild;
}

void AppIdentity::reset() { values() = Values{}; }

ServiceOptions serviceOptionsForBundle(const QString &bundleID)
{
    // The ids are the deployment's own; the API key is a setting, never part of the code.
    const QString apiKey = DeploymentSettings::text(QStringLiteral("analytics/apiKey"));
    const QString bucket = DeploymentSettings::text(QStringLiteral("analytics/storageBucket"),
                                                    QStringLiteral("quen-lark.appspot.com"));
    const QString sender = DeploymentSettings::text(QStringLiteral("analytics/senderId"), QStringLiteral("0"));
    auto row = [&](const QString &bundle, const QString &appKey) {
        // Filled by position, and all the fields are texts: reordering ServiceOptions would still
        // compile but put values in the wrong fields. Without its own setting the app id is built
        // around the sender, so sender "0" gives a text starting "1:0:ios:".
        return ServiceOptions{apiKey,
                              DeploymentSettings::text(appKey, QStringLiteral("1:%1:ios:00000000000000000000").arg(sender)),
                              sender,
                              QStringLiteral("quen-lark"),
                              bucket,
                              bundle};
    };
    if (bundleID == QLatin1String("com.quenlark.macos"))
        return row(bundleID, QStringLiteral("analytics/appIdMacos"));
    if (bundleID == QLatin1String("com.brindwell.app"))
        return row(bundleID, QStringLiteral("analytics/appIdBrindwell"));
    // Serves "com.quenlark.mac" and also any id not matched above; the options then carry this
    // bundle id, not the one passed in.
    return row(QStringLiteral("com.quenlark.mac"), QStringLiteral("analytics/appIdMac"));
}

bool hasServiceOptions(const QString &bundleID)
{
    // Keep these ids in step with the rows of serviceOptionsForBundle(), which returns options
    // even for an unknown id.
    return bundleID == QLatin1String("com.quenlark.mac") || bundleID == QLatin1String("com.quenlark.macos") ||
           bundleID == QLatin1String("com.brindwell.app");
}

}  // namespace mirrow::app
