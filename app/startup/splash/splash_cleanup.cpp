/*
 * Clears out stored data that should not be carried along: preferences outside a fixed list,
 * purchases pending too long, and a leftover settings file. The three jobs share no state and can
 * run in any order. Preferences are judged by key alone, pending purchases by their date.
 */
#include "splash_cleanup.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/boot_stage.h"
#include "core/files/file_delete.h"
#include "core/identity/app_identity.h"
#include "core/logs/caught.h"
#include "core/prefs/preferences_store.h"
#include "core/secure/secure_store.h"
#include "platform/folder_paths.h"
#include "platform/platform_registry.h"

namespace mirrow::app {
namespace {

const QString kPendingKey = QStringLiteral("pendingTransactions");
// A purchase the store has not finished within three days is not coming back.
constexpr qint64 kPendingLifetimeMs = 3LL * 24 * 60 * 60 * 1000;

// Keeps only the numeric fields. A date stored as text is dropped here, so its entry later counts
// as having none.
QHash<QString, qint64> integersOf(const QJsonObject &entry)
{
    QHash<QString, qint64> values;
    for (auto it = entry.begin(); it != entry.end(); ++it)
        if (it.value().isDouble())
            values.insert(it.key(), qint64(it.value().toDouble()));
    return values;
}

}  // namespace

// A new preference that must survive pruning has to be added here. Losing "version", for example,
// would make the next device registration report "new", and losing "privacyPolicyAgreed" would
// lose the stored consent.
const QStringList &keptPreferenceKeys()
{
    static const QStringList keys{
        "version", "privacyPolicyAgreed", "batteryOptimisationShown", "tours", "appLaunchTime", "nextConfig",
        "storedNotifications", "foregroundLastRun", "backgroundLastRun", "fcmLastRun", "langCode", "countryCode",
        "ip_meta_cache", "globalMode", "proxyPreferred", "dnsMode", "guest", "isNewUser", "userNeverPurchased",
        "showSitesOnConnect", "sitesStayOpen", "host", "app", "homeNoticePopupCount", "planDiffPopupCount",
        "nodeDiffPopupCount", "tunUnavailablePopupCount", "dnsModePopupCount", "routeModePopupCount",
        "autoStartEnabled", "lastInterstitialAdOpened", "appInstallTime", "bookmarks", "splitModeFilter",
        "splitRouteRules", "resetChannel", "resetSource", "readInAppMsgMetaByUid", "share_poster_msg",
        "store_credit_poster_msg", "poster_sender_name"};
    return keys;
}

QCoro::Task<> dropUnlistedPreference(std::shared_ptr<PreferencesStore> preferences, QString key)
{
    if (preferences && !keptPreferenceKeys().contains(key))
        co_await preferences->removePreference(key);
}

QCoro::Task<> pruneUnkeptPreferences(std::shared_ptr<PreferencesStore> preferences)
{
    if (!preferences)
        co_return;
    // A copy of the key set, so removing preferences inside the loop does not disturb the
    // iteration.
    const QSet<QString> keys = preferences->prefsGetKeys();
    for (const QString &key : keys)
        co_await dropUnlistedPreference(preferences, key);
}

bool isStalePendingTransaction(const QHash<QString, qint64> &entry, const QDateTime &now)
{
    const auto date = entry.constFind(QStringLiteral("transactionDate"));
    if (date == entry.cend())
        return true;
    // The limit is 259,200,000 ms and the comparison is strict: an entry exactly three days old is
    // kept, one a millisecond older is stale. A date in the future is kept.
    return now.toMSecsSinceEpoch() > *date + kPendingLifetimeMs;
}

QCoro::Task<> prunePendingTransactions(QDateTime now)
{
    try {
        const std::optional<QJsonValue> stored = co_await secureReadJson(kPendingKey);
        // A missing value, or one that is not an object, is left as it is.
        if (!stored || !stored->isObject())
            co_return;
        QJsonObject kept;
        const QJsonObject entries = stored->toObject();
        // An entry that is not an object reads as empty, has no date and is therefore dropped.
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (!isStalePendingTransaction(integersOf(it.value().toObject()), now))
                kept.insert(it.key(), it.value());
        // Entries are only ever left out, so an equal count means nothing changed and the write
        // can be spared.
        if (kept.size() == entries.size())
            co_return;
        if (kept.isEmpty())
            co_await secureWrite(kPendingKey, std::nullopt);
        else
            co_await secureWrite(kPendingKey, QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact)));
    } catch (...) {
        // The store keeps its entries; the next start tries again.
        logCaught(QStringLiteral("Pruning the pending transactions"));
    }
}

QCoro::Task<> deleteAppSettingsFile(QString folder)
{
    // Needed because QDir takes an empty path as the current directory, where a file of the same
    // name could be deleted.
    if (folder.isEmpty())
        co_return;
    co_await deleteFileWithRetry(QDir(folder).filePath(AppIdentity::app() + QStringLiteral(".json")));
}

QCoro::Task<> deleteLeftoverSettingsFile()
{
    // The documents folder is asked for only when no support folder is known. Without a plug-in to
    // ask, the path stays empty and nothing is deleted.
    QString folder = AppGlobals::supportFolderPath();
    if (folder.isEmpty()) {
        try {
            if (auto paths = platform::registry().find<platform::FolderPaths>())
                folder = paths->documents();
        } catch (...) {
            logCaught(QStringLiteral("Deleting the leftover settings file"));
            co_return;
        }
    }
    co_await deleteAppSettingsFile(folder);
}

}  // namespace mirrow::app
