// The nodes page and its node lists with the real root view, router, stores and dialogs against the fake
// service, once per skin: tabs by account kind, the regular-versus-VIP popup, the country button and
// dialog, masking, the notice bar, and what the page leaves behind when it goes.
#include "page_fixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QJsonDocument>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QTreeView>
#include <QVariantAnimation>

#include "api/session/user_model.h"
#include "core/config/remote_config.h"
#include "core/i18n/locale_model.h"
#include "fake_node_lists.h"
#include "ui/nodes/node_list.h"
#include "ui/nodes/node_list_delegate.h"
#include "ui/nodes/node_list_model.h"
#include "ui/nodes/nodes_page.h"
#include "ui/shell/widgets/notice_marquee.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/confirm_dialog.h"
#include "ui/shell/widgets/checkbox_row.h"
#include "vpn/nodes/nodes_store.h"
#include "ui/shell/widgets/html_content_view.h"

namespace mirrow::test {
namespace {

// Adds canned node replies to the page fixture, plus helpers for signing in, opening the page and
// reading its tabs and lists. A test first sets any remote configuration it needs, then calls
// startWithNodes(), then openNodes(); the other helpers need the root those two work on.
class NodesPageTest : public PageFixture {
protected:
    // The three answers are registered before a test starts the root, so the stores find them on
    // their first requests for nodes, region names and region extras.
    void SetUp() override
    {
        PageFixture::SetUp();
        answer("/api/v3/node/get", {std::nullopt, fake::nodePickerNodeReply(), fake::Json::object()});
        answer("/api/v3/node/region", {std::nullopt, fake::nodePickerRegionNames(false), fake::Json::object()});
        answer("/api/v3/node/region/miscellaneous", {std::nullopt, fake::nodePickerRegionExtras(), fake::Json::object()});
    }

    // The masked names sit in a static map that outlives the root, so they are emptied here;
    // otherwise names masked in one test would still be there in the next one.
    void TearDown() override
    {
        app::NodesStore::maskedNodeNames().clear();
        PageFixture::TearDown();
    }

    // The root view with the node lists loaded.
    void startWithNodes()
    {
        startRoot();
        // Waits on three things that arrive separately: the enabled nodes, the region weights and
        // the region names in the current language. A timeout ends only this helper, as ASSERT
        // returns from the function it stands in; the calling test runs on with the failure
        // recorded.
        ASSERT_TRUE(spinUntil([&] {
            return nodes()->enabledNodes().contains("vip") && nodes()->regionWeights().contains("us") &&
                   nodes()->regionNames().value(app::LocaleModel::instance().language()).contains("us");
        }, std::chrono::seconds(10)));
    }

    // Signs in while the root is running. The new-user flag is set before the session, so a
    // listener that reacts to the session already reads the right flag.
    void signIn(const QSet<QString> &roles, bool newUser = false)
    {
        app::User user;
        user.data = QJsonObject{{"status", "ok"}};
        user.token = "tok-1";
        user.uid = "1001";
        user.name = "demo";
        user.type = "vip";
        user.roles = roles;
        // Counted from the real clock rather than written as a fixed date, so the account has not
        // run out whenever the test is run.
        user.endTime = QDateTime::currentDateTime().addDays(30);
        users()->setIsNewUser(newUser);
        users()->setSession(user);
        users()->notifyListeners();
        settle();
    }

    // Returns null, with a failure recorded, when the page does not show. EXPECT is used because
    // ASSERT cannot stand in a function that returns a value, so callers check the pointer
    // themselves before going on.
    app::NodesPage *openNodes(std::optional<QVariantMap> params = std::nullopt)
    {
        open("nodes", std::move(params));
        app::NodesPage *page = waitFor<app::NodesPage>();
        EXPECT_NE(page, nullptr);
        if (page) {
            EXPECT_TRUE(spinUntil([&] { return page->tabBar()->count() > 0; }));
        }
        return page;
    }

    QStringList tabTypes(app::NodesPage *page)
    {
        QStringList types;
        for (const app::NodesTab &tab : page->tabs())
            types.append(tab.type);
        return types;
    }

    // Reads the top level only: a country with several nodes gives its own title here, and its
    // nodes have to be read from the row's children.
    QStringList topTitles(app::NodeList *list)
    {
        QStringList titles;
        for (const app::NodeListRow &row : list->model()->rows())
            titles.append(row.title);
        return titles;
    }

    app::AppDialog *openDialog() { return waitFor<app::AppDialog>(); }

    // Sends a real mouse click to the middle of the tab. That differs from setCurrentIndex(),
    // which changes the tab without a click, and the tier popup depends on this difference.
    void tapTab(app::NodesPage *page, int index)
    {
        QTabBar *bar = page->tabBar();
        click(bar, bar->tabRect(index).center());
    }

    // Reads the count from the preferences, not from the page, so a test can tell what was saved
    // apart from what the page holds in popupCount().
    std::optional<qint64> storedPopupCount() { return preferences->prefsGetInt("nodeDiffPopupCount"); }
};

TEST_P(NodesPageTest, RouteWithVipTypeOpensTheThirdTabAndListsByWeight)
{
    startWithNodes();
    // The route parameter picks the tab by its type; for a visitor who is not signed in, "vip"
    // stands third, so index 2 is expected below.
    app::NodesPage *page = openNodes(QVariantMap{{"type", "vip"}});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(tabTypes(page), (QStringList{"free", "regular", "vip"}));
    EXPECT_EQ(page->tabBar()->currentIndex(), 2);
    // The bar and the stack of lists are two widgets that have to stay in step, so both indexes
    // are checked.
    EXPECT_EQ(page->tabViews()->currentIndex(), 2);
    EXPECT_EQ(page->tabBar()->tabText(0), app::translate("node_free"));

    // Free: the United States (weight 1) before Japan (2 and 3), Germany without a weight last; Singapore has
    // only a disabled node and is not listed.
    app::NodeList *free = page->listAt(0);
    ASSERT_NE(free, nullptr);
    EXPECT_EQ(topTitles(free), (QStringList{"United States", "Japan", "Berlin"}));
    const app::NodeListRow &japan = free->model()->rows()[1];
    EXPECT_EQ(japan.kind, app::NodeRowKind::CountryGroup);
    // Both enabled Japanese nodes sit under one country row, ordered by weight like the countries:
    // Tokyo with 2 comes before Osaka with 3.
    ASSERT_EQ(japan.children.size(), 2);
    EXPECT_EQ(japan.children[0].title, "Tokyo");
    EXPECT_EQ(japan.children[1].title, "Osaka");
    screenshot("nodes_page");

    // A tab whose kind the service offers no node of says so instead of showing nothing.
    for (int tab = 0; tab < 3; ++tab) {
        app::NodeList *list = page->listAt(tab);
        ASSERT_NE(list, nullptr);
        // The tab must be the current one before visibility is checked, because isVisible() is
        // false for everything on a hidden page of a stacked widget.
        page->tabBar()->setCurrentIndex(tab);
        settle();
        auto *empty = list->findChild<QLabel *>("nodeListEmpty");
        ASSERT_NE(empty, nullptr);
        const bool none = list->model()->rowCount() == 0;
        // Exactly one of the two shows: the label when the model has no rows, the tree otherwise.
        EXPECT_EQ(empty->isVisible(), none) << tab;
        EXPECT_EQ(list->view()->isVisible(), !none) << tab;
        if (none) {
            EXPECT_EQ(empty->text(), app::translate("node_list_empty"));
            screenshot("nodes_empty_tab");
        }
    }
    // A kind the service sends no node of at all.
    app::NodeList none(QStringLiteral("nokind"), root->stores()->read<app::NodesStore>(), nullptr);
    // This list stands outside the page and has no window to show it, so it is sized and shown by
    // hand; without show() both the label and the view would count as invisible.
    none.resize(400, 300);
    none.show();
    settle();
    auto *empty = none.findChild<QLabel *>("nodeListEmpty");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), app::translate("node_list_empty"));
    EXPECT_FALSE(none.view()->isVisible());
}

TEST_P(NodesPageTest, TierPopupShowsOnTheFirstThreeTapsOfTheVipTabThenNever)
{
    startWithNodes();
    app::NodesPage *page = openNodes();
    ASSERT_NE(page, nullptr);
    // Choosing the tab without a tap (as a swipe does) shows nothing.
    page->tabBar()->setCurrentIndex(2);
    settle();
    EXPECT_EQ(root->findChild<app::AppDialog *>(), nullptr);
    // Goes back to the free tab so that the first tap below really changes the tab.
    page->tabBar()->setCurrentIndex(0);
    // Each round taps the tab, closes the dialog with its button and returns to the free tab, so
    // the count goes 1, 2, 3 in step with the taps.
    for (int shown = 1; shown <= 3; ++shown) {
        tapTab(page, 2);
        app::AppDialog *dialog = openDialog();
        ASSERT_NE(dialog, nullptr) << "tap " << shown;
        if (shown == 1)
            screenshot("nodes_tier_popup");
        click(dialog->button());
        ASSERT_TRUE(spinUntil([&] { return page->popupCount() == shown; }));
        // The saved count is awaited as well as the one in memory, so that a write still under way
        // cannot mix with the next tap.
        ASSERT_TRUE(spinUntil([&] { return storedPopupCount() == shown; }));
        tapTab(page, 0);
    }
    tapTab(page, 2);
    settle();
    // waitFor() keeps looking until its time runs out, so a popup that came late would still be
    // caught. The count staying at 3 shows that the fourth tap added nothing.
    EXPECT_EQ(waitFor<app::AppDialog>(), nullptr);
    EXPECT_EQ(storedPopupCount(), 3);
}

TEST_P(NodesPageTest, TickedCheckboxStoresTheLimit)
{
    startWithNodes();
    app::NodesPage *page = openNodes();
    ASSERT_NE(page, nullptr);
    tapTab(page, 2);
    app::AppDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    auto *row = dialog->findChild<app::CheckboxRow *>();
    ASSERT_NE(row, nullptr);
    // The tick is held by the page at once, while the saved count changes after the dialog's
    // button. It then goes straight to 3, the value that three separate popups reach, so one limit
    // serves both ways.
    click(row->checkbox());
    EXPECT_TRUE(page->notShowAgain());
    click(dialog->button());
    ASSERT_TRUE(spinUntil([&] { return storedPopupCount() == 3; }));
}

TEST_P(NodesPageTest, NewAdminGetsSignupTabAndAnAdminTabWithEveryCountry)
{
    startWithNodes();
    // Signed in before the page opens: being new turns the first tab into "free_signup", and the
    // admin role adds a fourth tab of type "free".
    signIn({"admin"}, true);
    app::NodesPage *page = openNodes();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(spinUntil([&] { return page->tabs().size() == 4; }));
    EXPECT_EQ(tabTypes(page), (QStringList{"free_signup", "regular", "vip", "free"}));
    EXPECT_EQ(page->listAt(3)->type(), "free");
    // The admin section lists Singapore, which has only a disabled node, with that node.
    const QList<app::NodeListRow> &rows = page->listAt(3)->model()->rows();
    const auto divider = std::find_if(rows.begin(), rows.end(),
                                      [](const app::NodeListRow &r) { return r.kind == app::NodeRowKind::Divider; });
    ASSERT_NE(divider, rows.end());
    // The search starts at the divider, so only a row of the admin section can match, not one of
    // the ordinary rows above it.
    const auto singapore = std::find_if(divider, rows.end(), [](const app::NodeListRow &r) { return r.country == "sg"; });
    ASSERT_NE(singapore, rows.end());
    ASSERT_EQ(singapore->children.size(), 1);
    EXPECT_TRUE(singapore->children[0].disabledNode);
    page->tabBar()->setCurrentIndex(3);
    // Opened with a tap, as a user opens it (a tap's choice outlives the tab's rebuilds), its node row is drawn
    // with its diagnostics line under the title.
    app::NodeList *admin = page->listAt(3);
    // Kept as a plain number because the iterators point into the model's rows, which a rebuild
    // replaces.
    const int singaporeRow = int(singapore - rows.begin());
    // Looked up anew each time: a rebuild of the tab makes new rows.
    const auto singaporeGroup = [&] { return admin->model()->index(singaporeRow, 0); };
    ASSERT_EQ(admin->model()->rowAt(singaporeGroup())->country, "sg");
    // visualRect() gives viewport coordinates, so the click has to go to the viewport and not to
    // the view itself.
    click(admin->view()->viewport(), admin->view()->visualRect(singaporeGroup()).center());
    ASSERT_TRUE(spinUntil([&] { return admin->view()->isExpanded(singaporeGroup()); }));
    const QModelIndex node = admin->model()->index(0, 0, singaporeGroup());
    const app::NodeListRow *nodeRow = admin->model()->rowAt(node);
    ASSERT_NE(nodeRow, nullptr);
    ASSERT_EQ(nodeRow->details().size(), 1);
    EXPECT_EQ(nodeRow->details().first().text, "Disabled");
    EXPECT_TRUE(nodeRow->details().first().alert);
    EXPECT_EQ(admin->view()->visualRect(node).height(), app::NodeListDelegate::rowHeight(*nodeRow));
    // The country row has no diagnostics line, so the node's row has to be the taller one; equal
    // heights would leave no room for the line.
    EXPECT_GT(admin->view()->visualRect(node).height(), admin->view()->visualRect(singaporeGroup()).height());
    screenshot("nodes_admin");
}

TEST_P(NodesPageTest, CountryButtonHiddenByConfigurationExceptForAdmins)
{
    // Put in place before the root starts, so the page is built with the button already hidden.
    app::RemoteConfig::instance().replace({{"country_icon_hidden", QStringLiteral("ALL")}});
    startWithNodes();
    app::NodesPage *page = openNodes();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->countryButton()->isVisible());
    // The sign-in happens with the page open, so the button has to appear by itself, without the
    // page being opened again.
    signIn({"admin"});
    EXPECT_TRUE(spinUntil([&] { return page->countryButton()->isVisible(); }));
}

TEST_P(NodesPageTest, CountryDialogNamesTheCountryAndLeadsToTheCountrySetting)
{
    startWithNodes();
    app::NodesPage *page = openNodes();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->countryButton()->isVisible());
    click(page->countryButton());
    app::ConfirmDialog *dialog = waitFor<app::ConfirmDialog>();
    ASSERT_NE(dialog, nullptr);
    auto *text = dialog->findChild<app::HtmlContentView *>("countryLocationText");
    ASSERT_NE(text, nullptr);
    // A placeholder left in the text would mean that nothing was put in for the country, which is
    // the case most likely to go wrong here as none is set.
    EXPECT_FALSE(text->toPlainText().contains("{{country}}"));
    EXPECT_FALSE(text->toPlainText().contains(app::translate("not_applicable"))) << "no country set reads as such, not as N/A";
    screenshot("nodes_country_dialog");
    click(dialog->confirmButton());
    EXPECT_TRUE(spinUntil([&] { return root->router()->currentState().name == "country"; }));
}

TEST_P(NodesPageTest, MaskedNamesAreShownAndStoredSecurely)
{
    // Set before the nodes load, so that the lists are built with masked names from the start.
    app::RemoteConfig::instance().derived().nodeRegionMasking = true;
    startWithNodes();
    app::NodesPage *page = openNodes();
    ASSERT_NE(page, nullptr);
    const QString first = app::translate("node_region_masking_name", std::nullopt, {{"index", "1"}});
    EXPECT_EQ(topTitles(page->listAt(0)).first(), first);
    std::optional<QJsonValue> stored;
    ASSERT_TRUE(spinUntil([&] {
        // The secure store is read again on each turn, because the page writes the names some time
        // after it shows them.
        stored = runTask(app::secureReadJson("maskedNoded", secure));
        return stored && stored->toObject().contains("free");
    }));
    const QJsonObject free = stored->toObject().value("free").toObject();
    EXPECT_EQ(free.value("us").toString(), "1");
    EXPECT_EQ(free.value("jp").toString(), "2");
    // The names are kept by tab type and then by place. Japan is the second country in the list
    // and Osaka its second node, which gives "2 - 2"; the United States, listed first, is just
    // "1".
    EXPECT_EQ(free.value("jp_osaka").toString(), "2 - 2");
}

TEST_P(NodesPageTest, TappingARegionStartsItsRegionTest)
{
    startWithNodes();
    app::NodesPage *page = openNodes();
    ASSERT_NE(page, nullptr);
    app::NodeList *free = page->listAt(0);
    const QModelIndex us = free->model()->index(0, 0);
    ASSERT_EQ(free->model()->rowAt(us)->region, "us");
    free->activate(us);
    // The start is awaited first. Without this the wait for the end could pass at once, before the
    // run had begun.
    EXPECT_TRUE(spinUntil([&] { return nodes()->regionTestRunning(); }));
    // The run ends by itself (every node is on a closed local port).
    EXPECT_TRUE(spinUntil([&] { return !nodes()->regionTestRunning(); }, std::chrono::seconds(20)));
}

TEST_P(NodesPageTest, NoticeBarScrollsWhileShownAndNothingOfTheClosedPageRunsOn)
{
    app::RemoteConfig::instance().replace(
        {{"nodes_notice_bar", QStringLiteral("A long notice about maintenance windows in several regions this week, "
                                             "with more words than the bar can hold at once")}});
    startWithNodes();
    app::NodesPage *page = openNodes();
    ASSERT_NE(page, nullptr);
    app::NoticeMarquee *notice = page->noticeBar();
    ASSERT_TRUE(notice->isVisible());
    EXPECT_TRUE(spinUntil([&] { return notice->isScrolling(); }));
    // Both are held as QPointer, which turns null when the object is destroyed, so they can be
    // checked after the page has gone.
    QPointer<QVariantAnimation> animation = notice->animation();
    QPointer<app::NodesPage> alive(page);
    screenshot("nodes_notice");

    root->router()->pop();
    settle();
    ASSERT_TRUE(spinUntil([&] {
        // Deferred deletions are not carried out by plain event processing at this level, so they
        // are sent explicitly; otherwise the page could stay alive until the wait timed out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !alive;
    }));
    EXPECT_TRUE(animation.isNull());
    // The page's refreshes may still finish; nothing of the page is there to take them.
    QTest::qWait(200);
}

// Runs each test once per entry of kSkinRuns; the names "alias" and "product" become the endings
// of the test names.
INSTANTIATE_TEST_SUITE_P(Skins, NodesPageTest, ::testing::ValuesIn(kSkinRuns), skinRunName);

}  // namespace
}  // namespace mirrow::test
