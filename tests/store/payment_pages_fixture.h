// The payment and store pages' fixture: the real root view, both skins, the fake service, a recording link opener.
#pragma once

#include "account_manage/account_page_fixture.h"

#include <QClipboard>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <QGuiApplication>

#include "core/config/remote_config.h"
#include "core/i18n/locale_model.h"
#include "core/identity/app_identity.h"
#include "core/router/router.h"
#include "engine/platform/package_info.h"
#include "engine/platform/platform_registry.h"
#include "routing/routing_fakes.h"
#include "store/fake_in_app_purchase.h"
#include "store/store_fixture.h"
#include "support/skin_look.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/html_content_view.h"
#include "ui/shell/widgets/pooled_rows_view.h"
#include "ui/shell/widgets/qr_code_view.h"
#include "ui/store/payment/checkout_reply.h"
#include "ui/store/payment/payment_method_sheet.h"
#include "ui/store/payment/payment_pending_page.h"
#include "ui/store/payment/payment_status_page.h"
#include "ui/store/shop/plan_card.h"
#include "ui/store/shop/plan_list.h"
#include "ui/store/shop/store_page.h"
#include "ui/store/shop/store_purchase_panel.h"

namespace mirrow::test {
namespace {

// A bundle sold through the platform store, on that store's channel: a platform-store build.
void becomeStoreBuild()
{
    // Answers with fixed bundle values in place of those of the running test program.
    class StoreBundle final : public platform::PackageInfo {
    public:
        platform::PackageInfoValues info() const override { return {"MirrowVPN", "com.quenlark.macos", "1.0.0", "1"}; }
    };
    // The bundle is registered before the identity is reset, so that an identity worked out
    // afterwards reads the new bundle id. The channel comes last, where the reset cannot undo it.
    platform::registry().provide<platform::PackageInfo>(std::make_shared<StoreBundle>());
    app::AppIdentity::reset();
    app::AppIdentity::setChannel("macappstore");
}

// Each test runs once for every skin it is instantiated with; GetParam() gives the skin's app id
// for startRoot and its name for the screenshots.
class PaymentPagesTest : public AccountPageFixture, public ::testing::WithParamInterface<AccountSkin> {
protected:
    void SetUp() override
    {
        AccountPageFixture::SetUp();
        platform::registry().provide<platform::UrlLauncher>(launcher);
    }
    void TearDown() override
    {
        // A platform store and a store build are what single tests set up.
        AccountPageFixture::TearDown();
        // The registry and the identity outlive a test. If the store build stayed in place, the
        // tests that follow would run as one too, so this runs after each test, including those
        // that set up neither.
        platform::registry().remove<platform::InAppPurchase>();
        platform::registry().remove<platform::PackageInfo>();
        app::AppIdentity::reset();
    }

    // Shared with the registry, so a test can read from it which addresses the pages opened.
    std::shared_ptr<FakeUrlLauncher> launcher = std::make_shared<FakeUrlLauncher>();

    // Needs startRoot first, because the route is opened from the root navigator's context.
    // Callers check the returned page for null before they use it.
    template <typename Page>
    Page *open(const QString &route, const QVariantMap &params)
    {
        app::OpenRouteOptions options;
        options.params = params;
        app::openRoute(route, app::rootNavigatorKey().currentContext(), options);
        return waitVisiblePage<Page>();
    }

    // A missing page or label reads as an empty text, so a comparison with real text fails in the
    // test instead of dereferencing null.
    QString labelText(QWidget *page, const char *name) const
    {
        auto *label = page ? page->findChild<QLabel *>(QString::fromLatin1(name)) : nullptr;
        return label ? label->text() : QString();
    }

    // The skin's name is part of the file name, so the runs for different skins do not overwrite
    // each other's pictures.
    QString shot(const char *what) const { return QStringLiteral("payment_%1_%2").arg(what, GetParam().name); }
};

}  // namespace
}  // namespace mirrow::test
