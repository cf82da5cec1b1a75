// The languages and contact pages in the real root view, both skins.
#include "account_manage/account_page_fixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

#include "content_endpoints.h"
#include "core/config/remote_config.h"
#include "engine/platform/platform_registry.h"
#include "routing/routing_fakes.h"
#include "support/case_names.h"
#include "ui/help/contact_page.h"
#include "ui/help/faq_page.h"
#include "ui/locale/country_page.h"
#include "ui/locale/languages_page.h"
#include "ui/menus/menu_lists.h"
#include "ui/shell/dialogs/confirm_dialog.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/bottom_sheet.h"
#include "ui/shell/widgets/html_content_view.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/message_bar.h"
#include "ui/shell/widgets/shown_items.h"
#include "ui/shell/widgets/toggle_switch.h"
#include "ui/signup/phone_country_dialog.h"

namespace mirrow::test {
namespace {

// The remote configuration, the menu lists and the language outlive a single test, so this fixture
// puts them back after each one. Tests set their configuration through configure() before they
// start the root view.
class SettingsPagesTest : public AccountPageFixture, public ::testing::WithParamInterface<AccountSkin> {
protected:
    void SetUp() override
    {
        AccountPageFixture::SetUp();
        // A fatal failure in the base SetUp does not stop this one by itself.
        ASSERT_FALSE(HasFatalFailure());
        // The fake stands in for the system's launcher, so a tap opens no real browser and the
        // tests can look up the address in its launched list.
        platform::registry().provide<platform::UrlLauncher>(launcher);
        // Taken before a test changes anything, because both configure() and TearDown work from
        // this copy.
        saved = app::RemoteConfig::instance().values();
    }

    void TearDown() override
    {
        // AContactEntryNamesItsConfiguredLink does not start the root view, so there may be no
        // window to close dialogs in.
        if (root)
            closeDialogs();
        // Tests compare with English texts such as "Japan", so one that switched the language must
        // not leave it behind.
        if (app::LocaleModel::instance().language() != "en")
            app::LocaleModel::instance().applyLanguage("en");
        app::RemoteConfig::instance().replace(saved);
        // The lists were built from the configuration just replaced and are held outside the
        // fixture. Left alone, they could show this test's entries in the next one.
        app::resetMenuLists();
        AccountPageFixture::TearDown();
    }

    // Callers check the result for null before they use it, since the page may not have come up.
    template <typename Page>
    Page *open(const QString &route)
    {
        app::openRoute(route, app::rootNavigatorKey().currentContext());
        return waitVisiblePage<Page>();
    }

    // Each call starts from the saved values and not from the current ones, so calls do not add
    // up. In a FaqPageTest, for example, a second call would drop the faq_link set by its SetUp.
    void configure(const QHash<QString, QString> &entries)
    {
        app::RemoteConfig::Values values = saved;
        for (auto it = entries.begin(); it != entries.end(); ++it)
            values.insert(it.key(), it.value());
        app::RemoteConfig::instance().replace(values);
    }

    // The skin's name is part of the file name, so one skin's picture does not overwrite the
    // other's.
    QString shot(const char *what) const { return QStringLiteral("settings_%1_%2").arg(what, GetParam().name); }

    std::shared_ptr<FakeUrlLauncher> launcher = std::make_shared<FakeUrlLauncher>();
    app::RemoteConfig::Values saved;
};

TEST_P(SettingsPagesTest, EachLanguageIsNamedInItselfAndATapSwitchesAndSaysSo)
{
    startRoot(GetParam().appId);
    auto *page = open<app::LanguagesPage>("languages");
    ASSERT_TRUE(page);
    // The rows are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(page->rows().size(), 2);
    EXPECT_EQ(page->rows()[0]->text(), "English");
    EXPECT_EQ(page->rows()[1]->text(), QString::fromUtf8("简体中文")) << "named from its own table, not the current one";
    EXPECT_EQ(app::LanguagesPage::languageTitle("fr"), "fr") << "a language without the key shows its bare code";
    EXPECT_TRUE(page->rows()[0]->property("current").toBool());
    saveScreenshot(root->window(), shot("languages_en"));

    // The current language changes nothing and says nothing (switchLanguage still logs the tap; its own
    // test holds that).
    click(page->rows()[0]);
    // Events are handled before the check, so a message that came a little late would still be
    // seen.
    settle();
    EXPECT_EQ(app::LocaleModel::instance().language(), "en");
    EXPECT_FALSE(root->window()->findChild<app::MessageBar *>());

    click(page->rows()[1]);
    EXPECT_TRUE(waitUntil([&] { return app::LocaleModel::instance().language() == "zh_hans"; }));
    app::MessageBar *bar = nullptr;
    // The assignment inside the condition keeps the very bar that ended the wait for the check of
    // its text.
    EXPECT_TRUE(waitUntil([&] { return (bar = root->window()->findChild<app::MessageBar *>()) != nullptr; }));
    if (bar) {
        // The expected text is put together after the switch, so it comes from the new language's
        // table, like the message itself.
        EXPECT_EQ(bar->text(), app::translate("language_set", std::nullopt, {{"lang", app::translate("zh_hans")}}));
    }
    // The rows are asked for anew on each turn, because the redraw may replace the widgets.
    EXPECT_TRUE(waitUntil([&] { return page->rows().size() == 2 && page->rows()[1]->property("current").toBool(); }))
        << "the page redraws with the new language marked";
    auto *title = page->findChild<QLabel *>("appBarTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), app::translate("languages_title"));
    saveScreenshot(root->window(), shot("languages_zh"));
}

TEST_P(SettingsPagesTest, TenThousandContactEntriesShowTheFirstOnesOnly)
{
    QStringList entries;
    // Both %1 marks take the same number, so entry 0 has the route ending in /help/0 and the title
    // "Entry 0".
    for (int i = 0; i < 10'000; ++i)
        entries.append(QStringLiteral(R"({"route": "https://127.0.0.1/help/%1", "title": "Entry %1"})").arg(i));
    const QString menus = QLatin1Char('[') + entries.join(QLatin1Char(',')) + QLatin1Char(']');
    configure({{"contact_menus", menus}});
    startRoot(GetParam().appId);
    signIn();
    runTask(app::loadContactMenus(menus));
    auto *page = open<app::ContactPage>("contact");
    ASSERT_TRUE(page);
    const QList<app::ContactTile *> tiles = page->tiles();
    // Compared with the shared limit and not with a number, so the test follows a change of that
    // limit.
    ASSERT_EQ(tiles.size(), app::kMostItemsShown);
    EXPECT_EQ(tiles.first()->item().value("route").toString(), "https://127.0.0.1/help/0");
    // This counts all objects below the page, not only the tiles it reports: hidden widgets made
    // for the other entries would cost as much as shown ones.
    EXPECT_LT(page->findChildren<QObject *>().size(), 10'000) << "no object per entry past the shown ones";
    saveScreenshot(root->window(), shot("contact_ten_thousand"));
    click(tiles.first());
    EXPECT_TRUE(waitUntil([&] { return launcher->launched.contains(QUrl("https://127.0.0.1/help/0")); }));
}

TEST_P(SettingsPagesTest, ContactTilesOpenTheirEntriesAndAnInvalidOneIsInert)
{
    // One entry of each kind: a page, a name that stands for a configured link, an address with
    // its own colour, a name whose link is not configured, and signing out.
    const QString menus = QStringLiteral(
        R"([{"route": "faq"}, {"route": "liveChat"}, {"route": "https://127.0.0.1/help", "title": "Help center",)"
        R"( "color": "0xFF2196F3"}, {"route": "telegram"}, {"route": "logout", "title": "logout"}])");
    configure({{"contact_menu_width", "wide"},
               {"contact_menu_vertical_padding", "-8"},
               {"live_chat_link", "https://127.0.0.1/chat"},
               {"contact_menus", menus}});
    startRoot(GetParam().appId);
    signIn();
    runTask(app::loadContactMenus(menus));
    auto *page = open<app::ContactPage>("contact");
    ASSERT_TRUE(page);
    // A tile holds the resolved route, so "liveChat" reads back as the configured chat address,
    // while "telegram", which has no link, keeps its name.
    const QList<app::ContactTile *> tiles = page->tiles();
    QStringList routes;
    for (app::ContactTile *tile : tiles)
        routes.append(tile->item().value("route").toString());
    // The configured Telegram entry has no link here: its tile stands, inert, among the others.
    ASSERT_EQ(routes, (QStringList{"faq", "https://127.0.0.1/chat", "https://127.0.0.1/help", "telegram", "logout"}));
    EXPECT_FALSE(tiles[3]->opens());
    EXPECT_TRUE(tiles[3]->isVisible());
    click(tiles[3]);
    // Lets the event loop run first, since something opened with a delay would slip past the
    // checks below.
    settle();
    EXPECT_TRUE(launcher->launched.isEmpty()) << "a tap on the inert tile opens nothing";
    EXPECT_TRUE(root->window()->findChildren<app::AppDialog *>().isEmpty());
    EXPECT_EQ(tiles[0]->width(), 120) << "a width that is not a number takes the default";
    EXPECT_EQ(tiles[0]->colour(), app::Skin::current().accent()) << "no colour: the accent";
    // The first byte, FF, is the alpha and means opaque; 21, 96 and F3 are red, green and blue.
    // The plain QColor constructor would ignore the alpha, which fromRgba keeps.
    EXPECT_EQ(tiles[2]->colour(), QColor::fromRgba(0xFF2196F3));
    saveScreenshot(root->window(), shot("contact"));

    click(tiles[2]);
    EXPECT_TRUE(waitUntil([&] { return launcher->launched.contains(QUrl("https://127.0.0.1/help")); }));

    // An entry that cannot open is drawn like the others and ignores taps.
    app::ContactTile inert({{"route", "https://127.0.0.1/x"}, {"title", "x"}, {"valid_route", false}}, 120, page);
    // The address is well formed, so it is the "valid_route" flag that makes this tile inert. The
    // tile on the next line has no such flag and opens.
    EXPECT_FALSE(inert.opens());
    EXPECT_TRUE(app::ContactTile({{"route", "faq"}, {"title", "faq"}}, 120).opens());

    // Signing out from a tile is asked first; cancelling keeps the session.
    click(tiles[4]);
    EXPECT_TRUE(waitUntil([&] { return !root->window()->findChildren<app::ConfirmDialog *>().isEmpty(); }));
    EXPECT_TRUE(users()->isSignedIn());
    // value(0) gives null for an empty list, which the next assertion catches, where an index
    // would break off the whole run.
    auto *confirm = root->window()->findChildren<app::ConfirmDialog *>().value(0);
    ASSERT_TRUE(confirm && confirm->cancelButton());
    click(confirm->cancelButton());
    settle();
    EXPECT_TRUE(users()->isSignedIn());
}

// Without a configured list the page shows every built-in entry; one whose link is not configured here
// stands in its place, drawn like the others, and ignores taps.
TEST_P(SettingsPagesTest, TheBuiltInContactTilesKeepAnEntryWithoutALinkAsAnInertTile)
{
    // Two links are configured. They are the two addresses in the table below, while the four
    // entries that do not open lack theirs and keep their names.
    configure({{"live_chat_link", "https://127.0.0.1/chat"}, {"contact_website", "https://127.0.0.1/site"}});
    startRoot(GetParam().appId);
    runTask(app::loadContactMenus(std::nullopt));
    auto *page = open<app::ContactPage>("contact");
    ASSERT_TRUE(page);
    const struct {
        const char *route;
        bool opens;
    } kTiles[] = {{"notice", true},         {"toursReset", true},     {"repairNetwork", true},
                  {"faq", true},            {"https://127.0.0.1/chat", true},
                  {"telegram", false},      {"telegramGroup", false}, {"https://127.0.0.1/site", true},
                  {"backupDomain", true},   {"featureRequest", false}, {"bugReport", false}};
    const QList<app::ContactTile *> tiles = page->tiles();
    // The loop indexes the table by the tile's position, so the two lengths must agree first.
    ASSERT_EQ(tiles.size(), qsizetype(std::size(kTiles)));
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        // Puts the route into the failure messages, since the index alone would not tell which
        // tile is meant.
        SCOPED_TRACE(kTiles[i].route);
        EXPECT_EQ(tiles[i]->item().value("route").toString(), QString::fromLatin1(kTiles[i].route));
        EXPECT_EQ(tiles[i]->opens(), kTiles[i].opens);
        EXPECT_TRUE(tiles[i]->isVisible());
        EXPECT_FALSE(tiles[i]->text().isEmpty());
    }
    saveScreenshot(root->window(), shot("contact_built_in"));

    // Positions follow the table above: 5 is "telegram", without a link, and 7 is the configured
    // website.
    click(tiles[5]);
    settle();
    EXPECT_TRUE(launcher->launched.isEmpty()) << "the Telegram tile has no link here and opens nothing";
    EXPECT_TRUE(root->window()->findChildren<app::AppDialog *>().isEmpty());
    click(tiles[7]);
    EXPECT_TRUE(waitUntil([&] { return launcher->launched.contains(QUrl("https://127.0.0.1/site")); }));
}

// Asks the lookup alone, without a page. None has two meanings here: "telegram" has no link and
// cannot open, while "faq" opens a page and needs none.
TEST_P(SettingsPagesTest, AContactEntryNamesItsConfiguredLink)
{
    configure({{"live_chat_link", "https://127.0.0.1/chat"}});
    EXPECT_EQ(app::configuredContactEntryLink("liveChat"), QString("https://127.0.0.1/chat"));
    EXPECT_EQ(app::configuredContactEntryLink("telegram"), std::nullopt) << "no link configured";
    EXPECT_EQ(app::configuredContactEntryLink("faq"), std::nullopt) << "a page is no link";
}

// The FAQ page against the fake service's web contents.
class FaqPageTest : public SettingsPagesTest {
protected:
    void SetUp() override
    {
        SettingsPagesTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        // The endpoints and the fixture share one content state, so an edit made during a test
        // changes what the next fetch returns.
        fake::addContentEndpoints(service, content);
        content->edit([](fake::ContentScenario &s) { s = fake::demoContentScenario(); });
        configure({{"faq_link", "https://127.0.0.1/help"}});
    }

    // Returns once loading has ended, so the caller sees the finished list. A page that did not
    // come up is handed back as null.
    app::FaqPage *openFaq(const QVariantMap &params = {})
    {
        app::OpenRouteOptions options;
        options.params = params;
        app::openRoute("faq", app::rootNavigatorKey().currentContext(), options);
        app::FaqPage *page = waitVisiblePage<app::FaqPage>();
        if (page)
            waitUntil([&] { return !page->loading(); });
        settle();
        return page;
    }

    // Tests call this again after a redraw instead of keeping the pointer, because the tiles may
    // have been replaced.
    app::FaqTile *tile(app::FaqPage *page, const QString &title) const
    {
        for (app::FaqTile *candidate : page->tiles())
            if (candidate->title() == title)
                return candidate;
        return nullptr;
    }

    std::shared_ptr<fake::ContentEndpointState> content = std::make_shared<fake::ContentEndpointState>();
};

TEST_P(FaqPageTest, TheAskedQuestionOpensWithItsAnswerAndLinks)
{
    startRoot(GetParam().appId);
    // The title is the whole question in other letter case, so it matches without "contain".
    app::FaqPage *page = openFaq({{"title", "how do i PAY?"}});
    ASSERT_TRUE(page);
    // The more link is offered once the system says it can open it; the page is drawn again then.
    EXPECT_TRUE(waitUntil([&] { return page->moreButton() != nullptr; }));
    settle();
    ASSERT_EQ(page->tiles().size(), 3);
    app::FaqTile *pay = tile(page, "How do I pay?");
    ASSERT_TRUE(pay);
    EXPECT_TRUE(pay->expanded());
    EXPECT_FALSE(tile(page, "How do I connect?")->expanded());
    EXPECT_FALSE(tile(page, "How do I connect?")->answer()) << "a closed question lays out no answer";
    ASSERT_EQ(pay->linkButtons().size(), 1) << "the link without a title is skipped";
    EXPECT_EQ(pay->linkButtons().first()->text(), "Payment help");
    ASSERT_TRUE(page->moreButton());
    EXPECT_EQ(page->moreButton()->text(), app::translate("faq_more"));

    app::FaqTile *fastest = tile(page, "Which node is fastest?");
    // A tile grows by its answer when it opens, so the click is aimed at the header and not at the
    // middle of the tile.
    QTest::mouseClick(fastest, Qt::LeftButton, {}, fastest->headerRect().center());
    settle();
    ASSERT_TRUE(fastest->answer());
    EXPECT_TRUE(fastest->answer()->toPlainText().contains("test them")) << "the app content wins over the body";
    EXPECT_FALSE(fastest->answer()->toPlainText().contains("web answer"));
    saveScreenshot(root->window(), shot("faq_open"));

    // Opening the other question may have redrawn the list, so the earlier pointer is not used
    // again.
    pay = tile(page, "How do I pay?");
    ASSERT_TRUE(pay && !pay->linkButtons().isEmpty());
    click(pay->linkButtons().first());
    EXPECT_TRUE(waitUntil([&] { return launcher->launched.contains(QUrl("https://127.0.0.1/help/pay")); }));

    // The flags live with the loaded FAQ: a later visit without a title closes every question.
    app::openRoute("home", page);
    settle();
    // Two questions were open when the page was left, one through its title and one through a tap,
    // and both must be closed now.
    page = openFaq();
    ASSERT_TRUE(page);
    for (app::FaqTile *each : page->tiles())
        EXPECT_FALSE(each->expanded()) << each->title().toStdString();
}

TEST_P(FaqPageTest, AnEmptyFaqOffersARefreshThatFetchesAgain)
{
    // Runs after SetUp filled in the demo contents and before the page's first fetch, which
    // therefore finds no questions.
    content->edit([](fake::ContentScenario &s) { s.contents["faq"].clear(); });
    startRoot(GetParam().appId);
    app::FaqPage *page = openFaq();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->tiles().isEmpty());
    ASSERT_TRUE(page->refreshButton());
    EXPECT_TRUE(page->findChild<QLabel *>("faqEmpty"));
    saveScreenshot(root->window(), shot("faq_empty"));

    // The service has questions again, but the page has already loaded an empty FAQ. The refresh
    // must not take that result as still good.
    content->edit([](fake::ContentScenario &s) { s = fake::demoContentScenario(); });
    click(page->refreshButton());
    EXPECT_TRUE(waitUntil([&] { return page->tiles().size() == 3; })) << "the refresh is forced";
}

TEST_P(FaqPageTest, ALanguageChangeShowsThatLanguagesLoadedFaqWithoutLoading)
{
    startRoot(GetParam().appId);
    app::FaqPage *page = openFaq();
    ASSERT_TRUE(page);
    ASSERT_EQ(page->tiles().size(), 3);
    // The Chinese FAQ goes straight into the model with one question, where the fetched one has
    // three, so the number of tiles tells which is shown.
    app::LocaleModel::instance().setFaqs(
        "zh_hans", {{QString::fromUtf8("基础"), QVariantList{QVariantMap{{"title", QString::fromUtf8("如何连接？")}}}}});
    // Taken just before the switch, so that the loading done when the page opened does not count.
    const size_t loads = service.callCount("/api/v3/web-contents");
    app::switchLanguage(page, "zh_hans");
    EXPECT_TRUE(waitUntil([&] { return page->tiles().size() == 1; }));
    EXPECT_EQ(page->tiles().value(0) ? page->tiles().value(0)->title() : QString(), QString::fromUtf8("如何连接？"));
    // Gives a request set off by the switch time to reach the service before the calls are
    // compared.
    settle();
    EXPECT_EQ(service.callCount("/api/v3/web-contents"), loads) << "the page itself loads nothing on a switch";
}

TEST_P(FaqPageTest, AFaqThatArrivesIsLaidOutBeforeItsFirstFrame)
{
    startRoot(GetParam().appId);
    app::FaqPage *page = openFaq();
    ASSERT_TRUE(page);
    QVariantList questions;
    // Sixty questions are taken to be more than the view can hold; the checks on the scroll area
    // below depend on that.
    for (int i = 0; i < 60; ++i)
        questions.append(QVariantMap{{"title", QStringLiteral("Question %1?").arg(i)}, {"body", "<p>Answer</p>"}});
    app::LocaleModel &locale = app::LocaleModel::instance();
    locale.setFaqs(locale.language(), {{"Many", questions}});
    // The listeners redraw at once; no event has been handled since, as before the next frame.
    locale.notifyListeners();
    // There must be no settle() before these checks. It would handle waiting layout events and so
    // hide a list that is laid out too late.
    const QList<app::FaqTile *> tiles = page->tiles();
    ASSERT_EQ(tiles.size(), 60);
    // The first and last tiles stand for the rest: a list squeezed into the view would make them
    // lower than their headers.
    for (app::FaqTile *tile : {tiles.first(), tiles.last()}) {
        EXPECT_TRUE(tile->isVisible());
        EXPECT_EQ(tile->height(), tile->headerRect().height()) << "each closed question has its header's height";
    }
    auto *area = page->findChild<QScrollArea *>();
    ASSERT_TRUE(area && area->widget());
    EXPECT_GT(area->widget()->height(), area->viewport()->height()) << "the list runs on below the view";
    // The position is measured from the top of the viewport, so a value beyond its height lies
    // below what can be seen.
    EXPECT_GT(tiles.last()->mapTo(area->viewport(), QPoint(0, 0)).y(), area->viewport()->height())
        << "the last question is out of sight, not squeezed into it";
}

TEST_P(FaqPageTest, TenThousandQuestionsShowTheFirstOnesOnly)
{
    startRoot(GetParam().appId);
    app::FaqPage *page = openFaq();
    ASSERT_TRUE(page);
    // Two categories of five thousand: the cut falls inside the first, and the second is left out.
    QVariantList first;
    QVariantList second;
    // The limit has to stay below 5,000 for this test to hold, or questions of the second category
    // would be shown too.
    for (int i = 0; i < 5'000; ++i) {
        first.append(QVariantMap{{"title", QStringLiteral("A question %1?").arg(i)}, {"body", "<p>Answer</p>"}});
        second.append(QVariantMap{{"title", QStringLiteral("B question %1?").arg(i)}, {"body", "<p>Answer</p>"}});
    }
    app::LocaleModel &locale = app::LocaleModel::instance();
    locale.setFaqs(locale.language(), {{"A", first}, {"B", second}});
    locale.notifyListeners();
    settle();
    const QList<app::FaqTile *> tiles = page->tiles();
    ASSERT_EQ(tiles.size(), app::kMostItemsShown);
    EXPECT_EQ(tiles.first()->title(), "A question 0?");
    // Numbering starts at 0, so the last title is one below the limit: a limit of 100 would end at
    // "A question 99?".
    EXPECT_EQ(tiles.last()->title(), QStringLiteral("A question %1?").arg(app::kMostItemsShown - 1));
    EXPECT_EQ(tiles.first()->parentWidget()->findChildren<QLabel *>("faqCategory").size(), 1) << "the second category is left out";
    EXPECT_LT(page->findChildren<QObject *>().size(), 10'000) << "no object per question past the shown ones";
    // The last one shown opens on a tap, as every question does.
    auto *area = page->findChild<QScrollArea *>();
    ASSERT_TRUE(area);
    // The tile lies far below the visible part, so it is scrolled into view, as a user would do,
    // before its header is clicked.
    area->ensureWidgetVisible(tiles.last());
    settle();
    QTest::mouseClick(tiles.last(), Qt::LeftButton, {}, tiles.last()->headerRect().center());
    EXPECT_TRUE(waitUntil([&] { return tiles.last()->expanded(); }));
    saveScreenshot(root->window(), shot("faq_ten_thousand"));
}

// A derived suite needs its own instantiation: the one for SettingsPagesTest does not run the
// tests declared with FaqPageTest.
INSTANTIATE_TEST_SUITE_P(Skins, FaqPageTest, ::testing::ValuesIn(kAccountSkins), accountSkinName);

// Ends without suspending, so the lookup is over when the call returns. It also sets no country,
// which leaves an unknown one unknown.
QCoro::Task<> lookupDoneAtOnce() { co_return; }

// The country page over scripted tunnel and lookup services, from a manual choice of Japan.
struct AutomaticCase {
    const char *name;
    bool tunnelUp;
    // Empty means that no country has been detected yet.
    const char *detected;
    bool automatic;
    // The choice expected after the click; SetUp makes it "jp" before each case.
    const char *chosen;
    int lookups;
    bool dialog;
};

// The first two rows know the same detected country and differ in the tunnel: while it is up the
// switch is refused and "jp" stays, and while it is down "us" is taken over without a lookup. The
// third keeps "jp", since the lookup finds nothing.
const AutomaticCase kAutomaticCases[] = {
    {"tunnelUpRefused", true, "us", false, "jp", 0, true},
    {"detectedAdoptedAtOnce", false, "us", true, "us", 0, false},
    {"unknownStartsALookup", false, "", true, "jp", 1, false},
};

class CountrySwitch : public AccountPageFixture, public ::testing::WithParamInterface<AutomaticCase> {
protected:
    void SetUp() override
    {
        AccountPageFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        startRoot();
        app::LocaleModel &locale = app::LocaleModel::instance();
        locale.setCountryAutomatic(false);
        locale.setChosenCountry("jp");
    }

    void TearDown() override
    {
        closeDialogs();
        // The page's refresh callback counts in a member of this fixture, so the page must not
        // outlive it.
        delete page;
        AccountPageFixture::TearDown();
    }

    app::CountryPage *makePage(bool tunnelUp)
    {
        app::CountryPage::Services services;
        services.tunnelUp = [tunnelUp] { return tunnelUp; };
        // Counts the request instead of asking a service, so a case can tell a known country from
        // one that had to be looked up.
        services.refreshPublicCountry = [this] {
            ++lookups;
            return lookupDoneAtOnce();
        };
        page = new app::CountryPage(services, app::rootNavigatorKey().currentContext());
        page->resize(root->size());
        page->show();
        settle();
        return page;
    }

    QPointer<app::CountryPage> page;
    int lookups = 0;
};

TEST_P(CountrySwitch, TurningAutomaticOn)
{
    const AutomaticCase &c = GetParam();
    app::LocaleModel &locale = app::LocaleModel::instance();
    // Set before the page is made, so the click finds the detected country already in place.
    locale.setDetectedCountry(c.detected);
    makePage(c.tunnelUp);
    EXPECT_TRUE(page->countryRow()->isEnabled());
    EXPECT_TRUE(page->chevron()->isVisible());

    click(page->automaticSwitch());
    // Where no dialog is expected the condition holds at once, so those cases do not use up the
    // five seconds.
    waitUntil([&] { return !c.dialog || !dialogs().isEmpty(); }, std::chrono::seconds(5));
    EXPECT_EQ(locale.countryAutomatic(), c.automatic);
    EXPECT_EQ(page->automaticSwitch()->isChecked(), c.automatic) << "the switch shows the flag";
    EXPECT_EQ(locale.chosenCountry(), c.chosen);
    EXPECT_EQ(lookups, c.lookups);
    EXPECT_EQ(!dialogs().isEmpty(), c.dialog);
    if (c.dialog && !dialogs().isEmpty()) {  // the count is checked above
        EXPECT_EQ(titleOf(dialogs().last()), app::translate("country_fetch_failed"));
    }
    if (c.automatic) {
        EXPECT_FALSE(page->countryRow()->isEnabled()) << "while automatic the row only tells the country";
        EXPECT_FALSE(page->chevron()->isVisible());
        // Called directly, because the disabled row would swallow a click: the page must refuse
        // the list by itself as well.
        page->openCountryList();
        EXPECT_FALSE(page->window()->findChild<app::PhoneCountryDialog *>()) << "no list while automatic";
    }
    if (QString(c.name) == "detectedAdoptedAtOnce")
        saveScreenshot(root->window(), "settings_country_automatic");
}

INSTANTIATE_TEST_SUITE_P(Cases, CountrySwitch, ::testing::ValuesIn(kAutomaticCases), testsupport::ByName{});

// Uses no parameter, so it is a plain TEST_F that runs once and not once per case. GetParam() must
// not be called in it.
TEST_F(CountrySwitch, TheListFiltersInTheInterfaceLanguageAndAPickOfTheSameCountryNotifiesNobody)
{
    app::LocaleModel &locale = app::LocaleModel::instance();
    makePage(false);
    EXPECT_EQ(page->countryName()->text(), "Japan");
    saveScreenshot(root->window(), "settings_country_manual");

    click(page->countryRow());
    auto *sheet = page->window()->findChild<app::PhoneCountryDialog *>();
    ASSERT_TRUE(sheet);
    // Closing the sheet deletes it on a later turn of the event loop: hold it so a gone sheet reads as null.
    QPointer<app::BottomSheet> panel = qobject_cast<app::BottomSheet *>(sheet->parentWidget());
    ASSERT_TRUE(panel);
    EXPECT_TRUE(waitUntil([&] { return panel->risen(); }));
    EXPECT_GT(sheet->shownCountries().size(), 200) << "every country";
    type(sheet->searchField(), "germ");
    EXPECT_EQ(sheet->shownCountries(), QStringList{"de"});
    saveScreenshot(root->window(), "settings_country_sheet_en");

    int notified = 0;
    // Cut off again before the language switch further down, which is a change of its own and not
    // part of this count.
    const QMetaObject::Connection counting =
        QObject::connect(&locale, &app::Listenable::changed, page, [&] { ++notified; });
    // The signal is emitted directly, so this tests the page's answer to a pick and not the tap.
    // The sheet is then closed by hand.
    emit sheet->countryChosen("jp");
    settle();
    QObject::disconnect(counting);
    EXPECT_EQ(notified, 0) << "the country already chosen changes nothing";
    app::closeDialogLayer(sheet);
    settle();
    // Handling events in a test may leave deferred deletions waiting, so they are sent here to let
    // the closed sheet go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    app::switchLanguage(page, "zh_hans");
    EXPECT_TRUE(waitUntil([&] { return page->countryName()->text() == QString::fromUtf8("日本"); }))
        << page->countryName()->text().toStdString();
    EXPECT_TRUE(!panel || !panel->isVisible()) << "closing the sheet without a pick";
    EXPECT_EQ(locale.chosenCountry(), "jp");
    click(page->countryRow());
    // Cleared so that the assertion after the loop cannot pass on the first sheet. That one may
    // still be a child of the window, so the loop takes a sheet that is visible.
    sheet = nullptr;
    for (app::PhoneCountryDialog *open : page->window()->findChildren<app::PhoneCountryDialog *>())
        if (open->isVisible())
            sheet = open;
    ASSERT_TRUE(sheet);
    // Typed through an input method, which the test's key events cannot stand for: the field's text.
    sheet->searchField()->setText(QString::fromUtf8("德国"));
    settle();
    // An unfiltered list would hold more than 200 codes, so the failure message shows just the
    // first three.
    EXPECT_EQ(sheet->shownCountries(), QStringList{"de"}) << sheet->shownCountries().mid(0, 3).join(',').toStdString();
    // The pointer still refers to the first sheet's panel and has to follow the new one.
    panel = qobject_cast<app::BottomSheet *>(sheet->parentWidget());
    EXPECT_TRUE(panel && waitUntil([&] { return panel->risen(); }));
    saveScreenshot(root->window(), "settings_country_sheet_zh");
    // A tap on the first row left by the search picks it and closes the sheet.
    QListView *rows = sheet->list();
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the list
    // itself.
    const QRect first = rows->visualRect(rows->model()->index(0, 0));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, first.center());
    settle();
    EXPECT_EQ(locale.chosenCountry(), "de");
    EXPECT_EQ(page->countryName()->text(), QString::fromUtf8("德国"));
    // The closed sheet may already be deleted or just hidden, and either will do.
    EXPECT_TRUE(waitUntil([&] { return page->window()->findChildren<app::BottomSheet *>().isEmpty() ||
                                       !page->window()->findChild<app::BottomSheet *>()->isVisible(); }));
    // CountrySwitch's TearDown does not reset the language, unlike that of SettingsPagesTest, so
    // the test switches back itself.
    app::switchLanguage(page, "en");
    EXPECT_TRUE(waitUntil([&] { return locale.language() == "en"; }));
}

// Runs the tests declared with SettingsPagesTest once per skin; those of CountrySwitch take their
// own cases and do not vary the skin.
INSTANTIATE_TEST_SUITE_P(Skins, SettingsPagesTest, ::testing::ValuesIn(kAccountSkins), accountSkinName);

}  // namespace
}  // namespace mirrow::test
