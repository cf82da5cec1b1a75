#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

#include "config/config_refresh.h"
#include "update_dialogs.h"

namespace mirrow::app {

class RootView;

// What the update check takes from outside it; built in app/startup/ alone. The references outlive every check.
struct UpdateDependencies {
    // The screen its prompts go over.
    RootView &root;
    // The configuration a check brings up to date first, which announces the version.
    ConfigRefresh &config;
    // The download dialog an accepted offer opens outside a store build.
    UpdateDialogs &dialogs;
};

// What a check found worth offering.
struct UpdateOffer {
    QString targetVersion;
    QString promptText;
    bool forced = false;
    QString downloadAddress;
};

// The options of one check: the automatic check keeps all three off.
struct UpdateCheckOptions {
    bool usePolicy = true;
    bool refreshFirst = true;
    bool manual = true;
};

// "force" when the policy is not consulted or the install channel is "seo"; else the configured
// "update_all_channel" (empty when absent).
QString updatePolicy(bool usePolicy, const QString &installChannel, const QString &configuredPolicy);
// "manual_check_version" (manual) or "version"; an empty one falls back to "version", then "0".
QString updateTargetVersion(const QVariantMap &updateInfo, bool manual);
// The address with "manifest" turned into "manifest_<language>" for languages other than "en", and the
// "v=" parameter of the target version appended.
QString updateDownloadAddress(const QString &url, const QString &language, const QString &targetVersion);
// The offer for the running version, or none when the policy offers nothing or nothing is newer.
std::optional<UpdateOffer> evaluateUpdate(const QVariantMap &updateInfo, const QString &runningVersion,
                                          const QString &policy, bool manual, const QString &language);

// Compares the announced version with the running one and offers it by the update policy, in a prompt over
// the root view (waited for a while when no screen is up yet; nothing is offered without one). Never raises;
// "isUpdating" keeps a second check from starting while one runs and is cleared on every way out.
QCoro::Task<> checkForUpdate(UpdateDependencies dependencies, UpdateCheckOptions options = {});
// The home screen's check after its sign-in refresh, and again after an account deletion's dialogs: the
// configured policy decides.
QCoro::Task<> checkForUpdateAutomatically(UpdateDependencies dependencies);
// The prompt's result handler.
QCoro::Task<> onUpdatePromptClosed(UpdateDependencies dependencies, QVariant result, UpdateOffer offer,
                                   UpdateCheckOptions options);

}  // namespace mirrow::app
