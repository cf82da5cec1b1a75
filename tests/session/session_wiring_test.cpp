// The session's neighbours as the composition root builds them for each context: the root view's reach the
// UI's menus and store model, a background job's reach neither (it runs on a thread of its own, and those
// belong to the UI thread).
#include <gtest/gtest.h>

#include <QObject>
#include <functional>

#include "api/account/deletion_ui.h"
#include "api/session/user_model.h"
#include "core/config/remote_config.h"
#include "startup/session_wiring.h"
#include "store/store_model.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "ui/menus/menu_lists.h"
#include "ui/navigator_root_view.h"
#include "ui/shell/account_deletion_dialogs.h"
#include "vpn/context_tunnel.h"

namespace mirrow::test {
namespace {

struct ContextRow {
    const char *name;
    std::function<app::SessionDependencies()> build;
    bool reachesTheUi;
};

class SessionWiring : public ::testing::TestWithParam<ContextRow> {
protected:
    void SetUp() override
    {
        app::RemoteConfig::instance().reset();
        app::resetMenuLists();
        app::StoreModel::Services services;
        services.language = [] { return QStringLiteral("en"); };
        store = std::make_unique<app::StoreModel>(services);
        app::uiSessionFollowers().attach(store.get(), nullptr);
        QObject::connect(&app::menuListsChanged(), &app::Listenable::changed, &watcher, [this] { ++menuLoads; });
        QObject::connect(store.get(), &app::Listenable::changed, &watcher, [this] { ++storeResets; });
    }
    void TearDown() override
    {
        app::uiSessionFollowers().attach(nullptr, nullptr);
        app::resetMenuLists();
    }

    FakePlatform platform;
    std::unique_ptr<app::StoreModel> store;
    QObject watcher;
    int menuLoads = 0;
    int storeResets = 0;
};

TEST_P(SessionWiring, ANewUserKindAndADepartingAccountReachTheUiOnlyFromTheRootViewsSession)
{
    const ContextRow &row = GetParam();
    const app::SessionDependencies session = row.build();

    session.followers.userKindChanged();
    // The menus load on the event loop's next turn, each loader when its groups are read.
    spinUntil([&] { return menuLoads > 0; }, std::chrono::milliseconds(500));
    EXPECT_EQ(menuLoads > 0, row.reachesTheUi) << "the configured menus load again";

    session.followers.accountLeft();
    EXPECT_EQ(storeResets, row.reachesTheUi ? 1 : 0) << "the store model the pages show empties";
}

INSTANTIATE_TEST_SUITE_P(
    Contexts, SessionWiring,
    ::testing::Values(ContextRow{"root_view", [] { return app::uiSessionDependencies(); }, true},
                      ContextRow{"background_job", [] { return app::backgroundSessionDependencies(); }, false}),
    [](const auto &row) { return std::string(row.param.name); });

// What each context's session shows on and switches: the root view's has the app's screen and the kit's
// deletion dialogs, a background job's neither; both switch the calling context's tunnel.
TEST(SessionWiringShape, EachContextHasItsScreenAndTheContextsTunnel)
{
    const app::SessionDependencies ui = app::uiSessionDependencies();
    const app::SessionDependencies background = app::backgroundSessionDependencies();
    EXPECT_EQ(&ui.root, static_cast<app::RootView *>(&app::appRootView()));
    EXPECT_EQ(&background.root, &app::noRootView());
    EXPECT_EQ(&ui.deletionUi, &app::kitDeletionUi());
    EXPECT_EQ(&background.deletionUi, &app::plainAccountDeletionUi());
    for (const app::SessionDependencies *session : {&ui, &background}) {
        EXPECT_EQ(&session->tunnel, static_cast<app::TunnelSwitchOff *>(&app::contextTunnel()));
        EXPECT_EQ(&session->handOver, static_cast<app::SessionHandOver *>(&app::contextTunnel()));
        EXPECT_EQ(&session->tunnelFacts, static_cast<app::AccountTunnelFacts *>(&app::contextTunnel()));
    }
}

}  // namespace
}  // namespace mirrow::test
