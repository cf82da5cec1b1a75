#pragma once

#include <QString>
#include <memory>

class QWidget;

namespace mirrow::app {

// The outcome dialog of a network repair. Texts are translated already.
struct RepairOutcome {
    bool success = false;
    QString title;
    QString message;
    // Success: the check-circle icon in the skin's accent colour; failure: the amber warning-information
    // icon. Both 60 px.
    enum class Icon { SuccessCheck, Warning };
    Icon icon = Icon::Warning;
};

// What the VPN layer shows the user. It knows no widget: the UI layer implements this with its loading
// overlay, AppDialog and snack bar, which the composition root hands the controller; the plain one (tests)
// shows nothing and writes the outcome to the debug log.
class VpnPresenter {
public:
    virtual ~VpnPresenter() = default;
    // The blocking progress overlay without a message over the context's page, until dismissed.
    virtual void showProgress(QWidget *context) = 0;
    virtual void dismissProgress() = 0;
    // Shown without waiting for it to close.
    virtual void showRepairOutcome(QWidget *context, const RepairOutcome &outcome) = 0;
    // The snack bar "routing_rules_update_notice" (3 s, one at a time): saved rules apply at the next connect.
    virtual void showRoutingRulesUpdateNotice() = 0;
};

// The plain one: no overlay, no dialog, no snack bar.
VpnPresenter &plainVpnPresenter();

}  // namespace mirrow::app
