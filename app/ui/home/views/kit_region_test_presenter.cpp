/*
 * Connects the region test to the app's dialogs, loading overlay and routes, and looks up flag
 * pictures for the node store. Dialogs and overlays report back with a loosely typed QVariant;
 * small detached coroutines wait for it and turn it into the typed result that the caller already
 * holds. The presenter and the flags keep no state of their own, so one shared object of each
 * serves every caller.
 */
#include "kit_region_test_presenter.h"

#include <QPointer>

#include "core/guarded_scope.h"
#include "core/i18n/country_choice.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/dialogs/dialog_layer.h"
#include "ui/shell/dialogs/loading_overlay.h"
#include "ui/shell/dialogs/upgrade_prompt.h"
#include "ui/shell/skin/assets.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/tree_navigation.h"
#include "vpn/nodes/nodes_dependencies.h"
#include "vpn/region_test/region_test_presenter.h"

namespace mirrow::app {
namespace {

// The controller ties showing and dismissing together: the constructor shows the overlay with it,
// and dismiss() closes that same overlay.
class KitOverlay final : public RegionTestOverlay {
public:
    KitOverlay(QWidget *context, const QString &message, const QString &cancelLabel)
        : m_controller(newLoadingOverlayController())
    {
        // The lambda captures nothing and takes both results by value, so they live in the
        // coroutine's frame after the constructor has returned.
        auto forward = [](AsyncResult<QVariant> shown, AsyncResult<bool> closed) -> QCoro::Task<> {
            const QVariant value = co_await shown;
            // Only a boolean true counts as true; an empty value or one of another type resolves
            // to false.
            closed.resolve(value.typeId() == QMetaType::Bool && value.toBool());
        };
        detach(forward(showLoadingOverlay(m_controller, context, message, cancelLabel), m_closed));
    }

    AsyncResult<bool> closed() const override { return m_closed; }
    void dismiss() override { dismissLoadingOverlay(m_controller); }

private:
    LoadingOverlayController m_controller;
    AsyncResult<bool> m_closed;
};

class KitRegionTestPresenter final : public RegionTestPresenter {
public:
    AsyncResult<RegionRefusedChoice> showRegionRefused(QWidget *context, const RegionRefusedDialog &dialog) override
    {
        // Returned while the dialog is still open; the coroutine below resolves it when the dialog
        // layer reports its value.
        AsyncResult<RegionRefusedChoice> choice;
        AppDialog *prompt = buildUpgradePromptDialog(infoIcon(), Skin::current().accent(), dialog.title,
                                                     dialog.message, dialog.mainButton);
        auto forward = [](AsyncResult<QVariant> shown, AsyncResult<RegionRefusedChoice> result) -> QCoro::Task<> {
            const QVariant value = co_await shown;
            // The value's type tells the buttons apart: boolean true is the main button and the
            // string "share" the share button. Anything else, an empty value included, becomes
            // None, so the caller gets an answer in every case.
            if (value.typeId() == QMetaType::Bool && value.toBool())
                result.resolve(RegionRefusedChoice::Main);
            else if (value.typeId() == QMetaType::QString && value.toString() == QLatin1String("share"))
                result.resolve(RegionRefusedChoice::Share);
            else
                result.resolve(RegionRefusedChoice::None);
        };
        detach(forward(showDialogLayer(context, prompt), choice));
        return choice;
    }

    void openRefusedChoice(QWidget *context, RegionRefusedChoice choice, const QVariantMap &storeExtra) override
    {
        if (choice == RegionRefusedChoice::Main) {
            OpenRouteOptions options;
            // An empty map leaves the route's params unset. The choice None matches neither branch
            // and opens nothing.
            if (!storeExtra.isEmpty())
                options.params = storeExtra;
            openRoute(QStringLiteral("store"), context, options);
        } else if (choice == RegionRefusedChoice::Share) {
            openRoute(QStringLiteral("share"), context);
        }
    }

    std::shared_ptr<RegionTestOverlay> showProgress(QWidget *context, const QString &message,
                                                    const QString &cancelLabel) override
    {
        return std::make_shared<KitOverlay>(context, message, cancelLabel);
    }

    void showNoServer(QWidget *context, const QString &title) override
    {
        AppDialogConfig config;
        config.title = title;
        config.icon = Skin::current().errorIcon();
        showAppDialog(context, std::move(config));
    }
};

// A region has a flag when the kit can draw the picture of its country.
class KitRegionFlags final : public RegionFlags {
public:
    QCoro::Task<bool> preload(QString region) override
    {
        // A region without a country code has no flag. Otherwise the code names the file: "xx" is
        // looked up as assets/images/flag/xx.png.
        const QString code = regionCountryCode(region, true);
        co_return !code.isEmpty() &&
            assets::locate(QStringLiteral("assets/images/flag/%1.png").arg(code)).has_value();
    }
    QCoro::Task<QString> aliasFlag() override
    {
        co_return co_await resolveAliasAsset(skinAssets(), QString::fromLatin1(kAliasFlagTemplate));
    }
};

}  // namespace

RegionTestPresenter &kitRegionTestPresenter()
{
    static KitRegionTestPresenter presenter;
    return presenter;
}

RegionFlags &kitRegionFlags()
{
    static KitRegionFlags flags;
    return flags;
}

}  // namespace mirrow::app
