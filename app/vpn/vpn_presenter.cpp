/*
 * Implements the presenter with debug log lines alone, so repair outcomes and the routing rules
 * notice can be reported without any window, and progress calls do nothing.
 */
#include "vpn_presenter.h"

#include "core/logs/app_log.h"

namespace mirrow::app {
namespace {

class PlainVpnPresenter final : public VpnPresenter {
public:
    void showProgress(QWidget *) override {}
    void dismissProgress() override {}
    void showRepairOutcome(QWidget *, const RepairOutcome &outcome) override
    {
        debugLog(QStringLiteral("Network repair: ") + outcome.title + QStringLiteral(": ") + outcome.message);
    }
    void showRoutingRulesUpdateNotice() override { debugLog(QStringLiteral("Routing rules saved; they apply at the next connect")); }
};

}  // namespace

VpnPresenter &plainVpnPresenter()
{
    // Built on the first call; later calls return the same object, which holds no state.
    static PlainVpnPresenter presenter;
    return presenter;
}

}  // namespace mirrow::app
