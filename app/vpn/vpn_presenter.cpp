#include "vpn_presenter.h"

#include "core/logs/app_log.h"
#include "core/navigation/dialog_presenter.h"

namespace mirrow::app {
namespace {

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

}  // namespace

VpnPresenter &plainVpnPresenter()
{
    static PlainVpnPresenter presenter;
    return presenter;
}

}  // namespace mirrow::app
