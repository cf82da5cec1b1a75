// The languages and contact pages in the real root view, both skins.
#include "account_manage/account_page_fixture.h"

#include <QAbstractButton>

#include "core/config/remote_config.h"
#include "core/navigation/navigation_services.h"
#include "engine/platform/platform_registry.h"
#include "routing/routing_fakes.h"
#include "ui/menus/menu_lists.h"
#include "ui/settings/contact_page.h"
#include "ui/settings/languages_page.h"
#include "ui/shell/dialogs/confirm_dialog.h"
#include "ui/shell/widgets/message_bar.h"

namespace mirrow::test {
namespace {

class SettingsPagesTest : public AccountPageFixture, public ::testing::WithParamInterface<AccountSkin> {
protected:
    void SetUp() override
    {
        AccountPageFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        platform::registry().provide<platform::UrlLauncher>(launcher);
        saved = app::RemoteConfig::instance().values();
    }

    void TearDown() override
    {
        if (root)
            closeDialogs();
        if (app::LocaleModel::instance().language() != "en")
            app::LocaleModel::instance().applyLanguage("en");
        app::RemoteConfig::instance().replace(saved);
        app::resetMenuLists();
        AccountPageFixture::TearDown();
    }

    template <typename Page>
    Page *open(const QString &route)
    {
        app::openRoute(route, app::rootNavigatorKey().currentContext());
        return waitVisiblePage<Page>();
    }

    void configure(const QHash<QString, QString> &entries)
    {
        app::RemoteConfig::Values values = saved;
        for (auto it = entries.begin(); it != entries.end(); ++it)
            values.insert(it.key(), it.value());
        app::RemoteConfig::instance().replace(values);
    }

    QString shot(const char *what) const { return QStringLiteral("settings_%1_%2").arg(what, GetParam().name); }

    std::shared_ptr<FakeUrlLauncher> launcher = std::make_shared<FakeUrlLauncher>();
    app::RemoteConfig::Values saved;
};

TEST_P(SettingsPagesTest, EachLanguageIsNamedInItselfAndATapSwitchesAndSaysSo)
{
    startRoot(GetParam().appId);
    auto *page = open<app::LanguagesPage>("languages");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->rows().size(), 2);
    EXPECT_EQ(page->rows()[0]->text(), "English");
    EXPECT_EQ(page->rows()[1]->text(), QString::fromUtf8("简体中文")) << "named from its own table, not the current one";
    EXPECT_EQ(app::LanguagesPage::languageTitle("fr"), "fr") << "a language without the key shows its bare code";
    EXPECT_TRUE(page->rows()[0]->property("current").toBool());
    saveScreenshot(root->window(), shot("languages_en"));

    // The current language changes nothing and says nothing (switchLanguage still logs the tap; its own
    // test holds that).
    click(page->rows()[0]);
    settle();
    EXPECT_EQ(app::LocaleModel::instance().language(), "en");
    EXPECT_FALSE(root->window()->findChild<app::MessageBar *>());

    click(page->rows()[1]);
    EXPECT_TRUE(waitUntil([&] { return app::LocaleModel::instance().language() == "zh_hans"; }));
    app::MessageBar *bar = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (bar = root->window()->findChild<app::MessageBar *>()) != nullptr; }));
    if (bar) {
        EXPECT_EQ(bar->text(), app::translate("language_set", std::nullopt, {{"lang", app::translate("zh_hans")}}));
    }
    EXPECT_TRUE(waitUntil([&] { return page->rows().size() == 2 && page->rows()[1]->property("current").toBool(); }))
        << "the page redraws with the new language marked";
    auto *title = page->findChild<QLabel *>("appBarTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), app::translate("languages_title"));
    saveScreenshot(root->window(), shot("languages_zh"));
}

TEST_P(SettingsPagesTest, ContactTilesOpenTheirEntriesAndAnInvalidOneIsInert)
{
    const QString menus = QStringLiteral(
        R"([{"route": "faq"}, {"route": "liveChat"}, {"route": "https://127.0.0.1/help", "title": "Help center",)"
        R"( "color": "0xFF2196F3"}, {"route": "logout", "title": "logout"}])");
    configure({{"contact_menu_width", "wide"},
               {"contact_menu_vertical_padding", "-8"},
               {"live_chat_link", "https://127.0.0.1/chat"},
               {"contact_menus", menus}});
    startRoot(GetParam().appId);
    signIn();
    runTask(app::loadContactMenus(menus));
    auto *page = open<app::ContactPage>("contact");
    ASSERT_TRUE(page);
    const QList<app::ContactTile *> tiles = page->tiles();
    QStringList routes;
    for (app::ContactTile *tile : tiles)
        routes.append(tile->item().value("route").toString());
    ASSERT_EQ(routes, (QStringList{"faq", "https://127.0.0.1/chat", "https://127.0.0.1/help", "logout"}));
    EXPECT_EQ(tiles[0]->width(), 120) << "a width that is not a number takes the default";
    EXPECT_EQ(tiles[0]->colour(), app::Skin::current().accent()) << "no colour: the accent";
    EXPECT_EQ(tiles[2]->colour(), QColor::fromRgba(0xFF2196F3));
    saveScreenshot(root->window(), shot("contact"));

    click(tiles[2]);
    EXPECT_TRUE(waitUntil([&] { return launcher->launched.contains(QUrl("https://127.0.0.1/help")); }));

    // An entry that cannot open is drawn like the others and ignores taps.
    app::ContactTile inert({{"route", "https://127.0.0.1/x"}, {"title", "x"}, {"valid_route", false}}, 120, page);
    EXPECT_FALSE(inert.opens());
    EXPECT_TRUE(app::ContactTile({{"route", "faq"}, {"title", "faq"}}, 120).opens());

    // Signing out from a tile is asked first; cancelling keeps the session.
    click(tiles[3]);
    EXPECT_TRUE(waitUntil([&] { return !root->window()->findChildren<app::ConfirmDialog *>().isEmpty(); }));
    EXPECT_TRUE(users()->isSignedIn());
    auto *confirm = root->window()->findChildren<app::ConfirmDialog *>().value(0);
    ASSERT_TRUE(confirm && confirm->cancelButton());
    click(confirm->cancelButton());
    settle();
    EXPECT_TRUE(users()->isSignedIn());
}

TEST_P(SettingsPagesTest, AContactEntryNamesItsConfiguredLink)
{
    configure({{"live_chat_link", "https://127.0.0.1/chat"}});
    EXPECT_EQ(app::configuredContactEntryLink("liveChat"), QString("https://127.0.0.1/chat"));
    EXPECT_EQ(app::configuredContactEntryLink("telegram"), std::nullopt) << "no link configured";
    EXPECT_EQ(app::configuredContactEntryLink("faq"), std::nullopt) << "a page is no link";
}

INSTANTIATE_TEST_SUITE_P(Skins, SettingsPagesTest, ::testing::ValuesIn(kAccountSkins), accountSkinName);

}  // namespace
}  // namespace mirrow::test
