#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "splash_dependencies.h"
#include "ui/loading/splash_state.h"

class QWidget;

namespace mirrow::app {

using HostFailures = QList<QJsonObject>;

// The road below over `deps`, as the loading page of "/init" starts it.
class SplashRoad final : public SplashStarter {
public:
    explicit SplashRoad(SplashDependencies deps) : m_deps(deps) {}
    void startSplash(std::shared_ptr<SplashState> state) override;

private:
    const SplashDependencies m_deps;
};

// Everything between the first frame of the loading page and the first real page. Never raises.
QCoro::Task<> runSplashStartup(SplashDependencies deps, std::shared_ptr<SplashState> state);
// The initial data with short limits; an error stops the road with the page's error text.
QCoro::Task<> loadInitialData(SplashDependencies deps, std::shared_ptr<SplashState> state, HostFailures failures = {});
// The consent (until given), then the first page, `appInitialized` and the stored-data tidy-up.
QCoro::Task<> goToNextScreen(SplashDependencies deps, std::shared_ptr<SplashState> state, HostFailures failures = {});
// On agreement: the launch event and advertisement, the stored consent, the VPN access and notifications.
QCoro::Task<> applyPrivacyDialogResult(SplashDependencies deps, QVariant result);

// The page's hooks into the road.
void startInitialDataLoad(SplashDependencies deps, std::shared_ptr<SplashState> state, HostFailures failures = {});
// After discovery: when a web request already timed out and the base is not a custom-transport host,
// the fastest custom-transport host becomes the base.
void preferTcpHostAfterDiscovery();
// The probe of an administrator's saved host answered: with a "mark" it becomes the base and counts as
// confirmed, and discovery may not replace it. Used only once the service confirmed the admin role.
void applySavedAdminHost(std::shared_ptr<SplashState> state, const QString &savedHost, const QJsonObject &result);

}  // namespace mirrow::app
