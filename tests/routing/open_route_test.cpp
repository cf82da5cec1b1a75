#include "router_fixture.h"

#include <QLabel>

#include "core/i18n/locale_model.h"
#include "core/navigation/open_route.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"
#include "support/open_dialogs.h"

using namespace mirrow;

namespace {

class OpenRouteTest : public test::RouterFixture {
protected:
    void SetUp() override
    {
        RouterFixture::SetUp();
        initialize();
        router->go("/");
    }
    QWidget *context() const { return router->currentPage(); }
    QStringList paragraphs() const
    {
        return test::dialogParagraphTexts(popup());
    }
};

TEST_F(OpenRouteTest, SpellingsAndAliasesOpenThePageWithTheAliasParameters)
{
    for (const char *spelling : {"nodes-vip", "nodesvip", "nodesVip"}) {
        app::openRoute(spelling, context());
        EXPECT_EQ(topName(), "nodes") << spelling;
        EXPECT_EQ(topParameters().value("type"), "vip");
        EXPECT_EQ(topParameters().value("initialTab"), 2);
        router->pop();
    }
    app::OpenRouteOptions withCoupon;
    withCoupon.params = QVariantMap{{"coupon", "SPRING"}};
    app::openRoute("storeVip", context(), withCoupon);
    EXPECT_EQ(topName(), "store");
    EXPECT_EQ(topParameters().value("coupon"), "SPRING");
    EXPECT_FALSE(topParameters().value("type").isValid());
}

TEST_F(OpenRouteTest, TheStackOptionsPushReplaceOrReset)
{
    app::openRoute("faq", context());
    app::openRoute("store", context());
    EXPECT_EQ(shellStack(), (QStringList{"home", "faq", "store"}));

    app::OpenRouteOptions replace;
    replace.replaceTop = true;
    app::openRoute("menu", context(), replace);
    EXPECT_EQ(shellStack(), (QStringList{"home", "faq", "menu"}));

    app::OpenRouteOptions reset;
    reset.resetStack = true;
    app::openRoute("contact", context(), reset);
    EXPECT_EQ(shellStack(), (QStringList{"home", "contact"}));

    app::openRoute("home", context(), replace);
    EXPECT_EQ(shellStack(), (QStringList{"home"}));
}

TEST_F(OpenRouteTest, AnUnmountedContextOrAnUnknownNameOpensNothing)
{
    app::openRoute("faq", nullptr);
    QWidget loose;
    app::openRoute("faq", &loose);
    app::openRoute("storeFront", context());
    app::OpenRouteOptions notAsLink;
    notAsLink.openAsLink = false;
    app::openRoute("https://www.site.test/help", context(), notAsLink);
    test::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(shellStack(), (QStringList{"home"}));
    EXPECT_TRUE(launcher->launched.isEmpty());
    EXPECT_EQ(popup(), nullptr);
}

TEST_F(OpenRouteTest, AWebAddressOpensInTheBrowserAndIsLoggedWithoutItsQuery)
{
    app::openRoute("faq", context());
    app::OpenRouteOptions replace;
    replace.replaceTop = true;
    app::openRoute("https://www.site.test/help?ref=menu", context(), replace);
    ASSERT_TRUE(test::spinUntil([&] { return !launcher->launched.isEmpty(); }));
    EXPECT_EQ(launcher->launched.first(), QUrl("https://www.site.test/help?ref=menu"));
    ASSERT_EQ(navigation.eventNames(), QStringList{"launch_url_route"});
    EXPECT_EQ(navigation.events.first().parameters.value("url"), "https://www.site.test/help");
    EXPECT_EQ(shellStack(), (QStringList{"home"})) << "the page that opened the link is closed";
}

TEST_F(OpenRouteTest, TourResetAsksFirstThenForgetsTheToursAndGoesHome)
{
    auto preferences = std::make_shared<app::PreferencesStore>();
    app::ServiceLocator::instance().registerSingleton<app::PreferencesStore>(preferences);
    test::runTask(preferences->prefsSetString("tours", "{\"home\":true}"));

    app::openRoute("faq", context());
    app::openRoute("tourReset", context());
    ASSERT_NE(popup(), nullptr);
    click("confirm_cancel_button");
    test::spinUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_TRUE(preferences->prefsContainsKey("tours"));
    EXPECT_TRUE(navigation.eventNames().isEmpty());
    EXPECT_EQ(shellStack(), (QStringList{"home", "faq"}));

    app::openRoute("tours-reset", context());
    click("confirm_delete_button");
    ASSERT_TRUE(test::spinUntil([&] { return shellStack() == QStringList{"home"}; }));
    EXPECT_FALSE(preferences->prefsContainsKey("tours"));
    EXPECT_EQ(navigation.eventNames(), QStringList{"tours_reset"});
}

TEST_F(OpenRouteTest, TheNoticeDialogShowsTheConfiguredPopupTexts)
{
    QHash<QString, QString> config{{"home_popup", ""}, {"shop_popup", "Prices change on Monday"}};
    navigation.configValue = [&config](const QString &key) -> std::optional<QString> {
        return config.contains(key) ? std::optional<QString>(config.value(key)) : std::nullopt;
    };
    app::openRoute("notice", context());
    ASSERT_NE(popup(), nullptr);
    EXPECT_EQ(paragraphs(), QStringList{"Prices change on Monday"});
    EXPECT_EQ(navigation.eventNames(), QStringList{"show_all_notices"});
    click("popup_dismiss_button");
    ASSERT_TRUE(test::spinUntil([&] { return popup() == nullptr; }));

    config.clear();
    app::openRoute("notice", context());
    EXPECT_EQ(paragraphs(), QStringList{app::translate("no_notice")});
}

TEST_F(OpenRouteTest, AccountAndNetworkActionsGoThroughTheirServices)
{
    QStringList calls;
    navigation.signOut = [&](QWidget *) { calls.append("signOut"); };
    navigation.confirmAccountDeletion = [&](QWidget *) { calls.append("deleteAccount"); };
    navigation.runNetworkRepair = [&](QWidget *) { calls.append("repair"); };
    navigation.backupDomainPanel = [] {
        auto *panel = new QLabel("backup domains");
        panel->setObjectName("backupPanel");
        return panel;
    };

    app::openRoute("account", context());
    app::OpenRouteOptions replace;
    replace.replaceTop = true;
    app::openRoute("logout", context(), replace);
    EXPECT_EQ(calls, QStringList{"signOut"});
    EXPECT_EQ(shellStack(), (QStringList{"home"}));

    app::openRoute("deleteAccount", context());
    EXPECT_EQ(calls.last(), "deleteAccount");

    app::openRoute("repair-network", context());
    ASSERT_NE(popup(), nullptr);
    EXPECT_EQ(popup()->findChild<QLabel *>("dialogTitle")->text(),
              app::translateFirst({"repair_network_title", "repair_network"}));
    click("dialog_close_button");
    ASSERT_TRUE(test::spinUntil([&] { return popup() == nullptr; }));
    EXPECT_EQ(calls.size(), 2) << "closing the prompt repairs nothing";
    app::openRoute("repairNetwork", context());
    click("popup_dismiss_button");
    ASSERT_TRUE(test::spinUntil([&] { return calls.size() == 3; }));
    EXPECT_EQ(calls.last(), "repair");
    EXPECT_EQ(navigation.eventNames(), QStringList{"repair_network"});

    app::openRoute("backupDomain", context());
    ASSERT_TRUE(test::spinUntil([&] { return popup() != nullptr; }));
    EXPECT_NE(popup()->findChild<QLabel *>("backupPanel"), nullptr);
}

}  // namespace
