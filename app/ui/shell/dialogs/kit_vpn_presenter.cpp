/*
 * Keeps one presenter for the whole program, which remembers two things between calls: the
 * controller of the current progress overlay and the notice on screen. Progress is a pair of
 * calls, since its overlay has no button and ignores Esc, so it stays until dismissProgress or the
 * next showProgress. The outcome dialog is handed over and not tracked.
 */
#include "kit_vpn_presenter.h"

#include <QPointer>

#include "app_dialog.h"
#include "core/i18n/locale_model.h"
#include "core/router/app_navigation.h"
#include "dialog_icons.h"
#include "loading_overlay.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/message_bar.h"
#include "vpn/vpn_presenter.h"

namespace mirrow::app {
namespace {

constexpr int kOutcomeIconSize = 60;
// The routing-rules notice stays this long.
constexpr int kRulesNoticeMs = 3000;

class KitVpnPresenter final : public VpnPresenter {
public:
    void showProgress(QWidget *context) override
    {
        // Dropping the old controller without closing its overlay would leave a layer that nothing
        // here could close.
        dismissProgress();
        // A controller shows only once, so each progress needs a new one.
        m_progress = LoadingOverlayController();
        showLoadingOverlay(*m_progress, context);
    }
    void dismissProgress() override
    {
        if (m_progress)
            dismissLoadingOverlay(*m_progress);
        m_progress.reset();
    }
    void showRepairOutcome(QWidget *context, const RepairOutcome &outcome) override
    {
        AppDialogConfig config;
        config.icon = outcome.icon == RepairOutcome::Icon::SuccessCheck
                          ? new IconView(icons::kSuccessCheck, kOutcomeIconSize, Skin::current().accent())
                          : infoIcon();
        config.title = outcome.title;
        config.message = outcome.message;
        showAppDialog(context, std::move(config), {true, QStringLiteral("repairOutcomeDialog")});
    }
    void showRoutingRulesUpdateNotice() override
    {
        // One at a time: a notice still on screen is left as it is.
        if (m_notice)
            return;
        // Without a root context nothing is posted and m_notice stays null, so a later call tries
        // again.
        if (QWidget *context = rootNavigatorKey().currentContext())
            m_notice = MessageBar::post(context, translate(QStringLiteral("routing_rules_update_notice")), kRulesNoticeMs);
    }

private:
    std::optional<LoadingOverlayController> m_progress;
    // Becomes null when the bar is deleted, which lets the next notice through.
    QPointer<MessageBar> m_notice;
};

}  // namespace

VpnPresenter &kitVpnPresenter()
{
    static KitVpnPresenter presenter;
    return presenter;
}

}  // namespace mirrow::app
