// The repair-network flow: reset the tunnel and the system's DNS settings, wait for the service to answer
// again (finding a new API host when it does not), reconnect a tunnel that was up and tell the user.
#include <QPointer>
#include <QWidget>
#include <chrono>

#include <qcoro/qcorotimer.h>

#include "api/api_client.h"
#include "api/hosts/host_discovery.h"
#include "api/hosts/host_registry.h"
#include "api/transport_errors.h"
#include "channels/vpn_channel_contract.h"
#include "core/analytics/analytics_service.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/logs/caught.h"
#include "core/service_locator.h"
#include "network_repair.h"
#include "tunnel_switch.h"
#include "vpn/host_backend.h"
#include "vpn/host_channel.h"
#include "vpn/tunnel_status.h"
#include "vpn/vpn_presenter.h"

namespace mirrow::app {
namespace {

using namespace std::chrono_literals;

// The service gets this many chances, a second apart, before a new API host is looked for.
constexpr int kReachabilityChecks = 10;
constexpr auto kReachabilityCheckSpacing = 1s;

QCoro::Task<> repairInBackground(QPointer<NetworkRepair> repair, QPointer<QWidget> context)
{
    if (repair)
        co_await repair->runNetworkRepair(context, false);
}

bool closedWithTrue(const QVariant &result) { return result.typeId() == QMetaType::Bool && result.toBool(); }

RepairOutcome outcomeOf(bool success)
{
    RepairOutcome outcome;
    outcome.success = success;
    outcome.title = translate(success ? QStringLiteral("repair_network_success_title")
                                      : QStringLiteral("repair_network_fail_title"));
    outcome.message = translate(success ? QStringLiteral("repair_network_succes_desc")
                                        : QStringLiteral("repair_network_fail_msg"));
    outcome.icon = success ? RepairOutcome::Icon::SuccessCheck : RepairOutcome::Icon::Warning;
    return outcome;
}

}  // namespace

QCoro::Task<bool> NetworkRepair::resetTunnelForRepair()
{
    const bool wasUp = m_status.tunneled();
    co_await m_switch.turnOff(false);
    if (HostBackend::helper())
        co_await m_host.invoke(QString(channels::kRepairNetwork));
    co_return wasUp;
}

QCoro::Task<int> NetworkRepair::checkApiReachable(QWidget *context, bool wasUp)
{
    QPointer<QWidget> page(context);
    QPointer<NetworkRepair> self(this);
    auto &locator = ServiceLocator::instance();
    const QString base = HostRegistry::instance().baseUrl();
    // Without an API host, or without a client to ask it, the service has not been reached.
    if (base.isEmpty() || !locator.isReady<ApiClient>())
        co_return page ? 0 : -1;
    const ReplyEnvelope reply = co_await locator.get<ApiClient>()->pingReply(base);
    if (!page || !self)
        co_return -1;
    if (reply.isError() && reply.raw() && isConnectionError(reply.raw()))
        co_return 0;
    if (wasUp && !m_status.tunneled()) {
        auto token = m_switch.pushToken();
        auto node = m_switch.pushNode(std::nullopt);
        auto routing = m_switch.applyRouting(false);
        co_await std::move(token);
        co_await std::move(node);
        co_await std::move(routing);
        co_await m_switch.turnOn(true);
    }
    co_return 1;
}

QCoro::Task<bool> NetworkRepair::runNetworkRepair(QWidget *context, bool silentFailure)
{
    QPointer<QWidget> page(context);
    QPointer<NetworkRepair> self(this);
    bool success = false;
    // It outlives the controller, which may go while the repair waits.
    VpnPresenter &presenter = m_presenter;
    presenter.showProgress(context);
    try {
        const bool wasUp = co_await resetTunnelForRepair();
        int result = 0;
        for (int check = 0; check < kReachabilityChecks && self; ++check) {
            if (check > 0)
                co_await QCoro::sleepFor(kReachabilityCheckSpacing);
            if (!self)
                break;
            result = co_await checkApiReachable(page, wasUp);
            if (result != 0)
                break;
        }
        if (self && (result == 0 || !HostRegistry::instance().hostConfirmed())) {
            // A new host found by discovery gets one more check, which decides.
            auto recheck = std::make_shared<std::optional<QCoro::Task<int>>>();
            DiscoveryOptions discovery;
            discovery.onHostFound = [self, page, wasUp, recheck] {
                if (self && !*recheck)
                    recheck->emplace(self->checkApiReachable(page, wasUp));
            };
            co_await discoverHosts(std::move(discovery));
            if (*recheck)
                result = co_await std::move(**recheck);
        }
        success = result == 1;
    } catch (...) {
        // Every failure of the repair ends as its failure dialog.
        logCaught(QStringLiteral("Repairing the network"));
        success = false;
    }
    presenter.dismissProgress();
    if (page && (success || !silentFailure))
        presenter.showRepairOutcome(page, outcomeOf(success));
    co_return success;
}

void NetworkRepair::onRepairConfirmed(QWidget *context, const QVariant &result)
{
    if (!closedWithTrue(result))
        return;
    detach(repairInBackground(this, context));
    detach(logAnalyticsEvent(QStringLiteral("repair_network")));
}

QCoro::Task<> NetworkRepair::onHostFailedRepairChosen(
    QWidget *context, const QVariant &result, bool repairOffered,
    std::function<QCoro::Task<>(std::optional<QString> extraMessage)> reacquireHost)
{
    if (!closedWithTrue(result) || !repairOffered || !context)
        co_return;
    const bool repaired = co_await runNetworkRepair(context, true);
    if (!reacquireHost)
        co_return;
    std::optional<QString> extra;
    if (!repaired)
        extra = translate(QStringLiteral("repair_network_fail_msg"));
    co_await reacquireHost(extra);
}

}  // namespace mirrow::app
