#include "vpn_presenter.h"

#include "core/logs/app_log.h"
#include "core/navigation/dialog_presenter.h"

namespace mirrow::app {
namespace {

// Until the UI layer installs its own: the outcome as the standard dialog, no overlay and no snack bar.
class PlainVpnPresenter final : public VpnPresenter {
public:
    void showProgress(QWidget *) override {}
    void dismissProgress() override {}
    void showRepairOutcome(QWidget *context, const RepairOutcome &outcome) override
    {
        DialogRequest request;
        request.title = outcome.title;
        request.paragraphs.append({outcome.message});
        dialogPresenter().show(context, request);
    }
    void showRoutingRulesUpdateNotice() override { debugLog(QStringLiteral("Routing rules saved; they apply at the next connect")); }
};

std::shared_ptr<VpnPresenter> &presenterSlot()
{
    static std::shared_ptr<VpnPresenter> presenter = std::make_shared<PlainVpnPresenter>();
    return presenter;
}

}  // namespace

VpnPresenter &vpnPresenter() { return *presenterSlot(); }

void setVpnPresenter(std::shared_ptr<VpnPresenter> presenter)
{
    presenterSlot() = presenter ? std::move(presenter) : std::make_shared<PlainVpnPresenter>();
}

}  // namespace mirrow::app
