#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace mirrow::app {

// The number of stages the loading page's bar counts: user status checked, legacy TLS support added,
// initial data loading begun, user status loaded, all initial requests finished, global mode set.
constexpr int kSplashStages = 6;

// What the loading page shows of the road: the stages completed and the error that stopped it. A plain
// object the page owns; the road holds it shared so a page that goes away mid-road is never touched.
struct SplashState {
    int step = 0;
    std::optional<QString> errorText;
    // False once the page is gone: the road's hooks then do nothing.
    bool mounted = true;
    // The page the road's dialogs appear over, and the view tree its stores come from.
    QPointer<QWidget> page;
    // Called after each change, for the page to show it.
    std::function<void()> changed;
};

// Adds one to the step while the page is mounted.
void advanceSplashStep(SplashState &state);
// Shows the error's text under the bar while the page is mounted.
void showSplashError(SplashState &state, const QString &text);
// The bar's fill: step / max(step, 6), so it is full after the sixth stage and stays full.
double splashProgress(int step);
// The percentage shown on the bar, rounded: "0%", "17%" … "100%".
QString splashProgressText(int step);

using HostFailures = QList<QJsonObject>;

// Everything between the first frame of the loading page and the first real page. Never raises.
QCoro::Task<> runSplashStartup(std::shared_ptr<SplashState> state);
// The initial data with short limits; an error stops the road with the page's error text.
QCoro::Task<> loadInitialData(std::shared_ptr<SplashState> state, HostFailures failures = {});
// The consent (until given), then the first page, `appInitialized` and the stored-data tidy-up.
QCoro::Task<> goToNextScreen(std::shared_ptr<SplashState> state, HostFailures failures = {});
QCoro::Task<> onPrivacyDialogResult(std::shared_ptr<SplashState> state, QVariant result, HostFailures failures);
// On agreement: the launch event and advertisement, the stored consent, the VPN access and notifications.
QCoro::Task<> applyPrivacyDialogResult(QVariant result);

// The page's hooks into the road.
void startInitialDataLoad(std::shared_ptr<SplashState> state, HostFailures failures = {});
// After discovery: when a web request already timed out and the base is not a custom-transport host,
// the fastest custom-transport host becomes the base.
void preferTcpHostAfterDiscovery();
// The probe of an administrator's saved host answered: with a "mark" it becomes the base and counts as
// confirmed, and discovery may not replace it. Used only once the service confirmed the admin role.
void applySavedAdminHost(std::shared_ptr<SplashState> state, const QString &savedHost, const QJsonObject &result);

}  // namespace mirrow::app
