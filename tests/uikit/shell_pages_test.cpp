// The shell's own pages on the kit, once per skin: the splash with its progress and error, the side menu,
// the help menu and the navigation shell with its bottom bar.
#include "support/fake_navigation.h"
#include "kit_fixture.h"

#include <QLabel>
#include <QPointer>

#include "core/config/remote_config.h"
#include "core/i18n/locale_model.h"
#include "ui/menus/menu_item.h"
#include "ui/menus/menu_lists.h"
#include "ui/loading/loading_bar.h"
#include "ui/loading/loading_page.h"
#include "ui/menus/menu_pages.h"
#include "ui/tab_bar/navigation_shell.h"
#include "ui/menus/side_menu_row.h"
#include "ui/loading/splash_state.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/widgets/menu_rows.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/shell/widgets/kit_helpers.h"

#include <QTest>

namespace mirrow::test {
namespace {

// Counts the paints a widget receives (the loading page's frame draws the whole page).
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// What differs per skin on these pages.
struct SkinExpectations {
    // The sign-in row's icon of the side menu.
    char32_t loginIcon;
    bool bottomBar;
};

SkinExpectations expectationsFor(const SkinCase &skin)
{
    if (QLatin1String(skin.skinName) == QLatin1String("alias"))
        return {0xF88A, true};
    return {0xEAAB, false};
}

bool drawable(char32_t icon) { return app::iconGlyph(icon).fontCode != 0; }

// A splash road that only tells the test it was started.
class RecordedRoad final : public app::SplashStarter {
public:
    explicit RecordedRoad(std::function<void(std::shared_ptr<app::SplashState>)> started) : m_started(std::move(started)) {}
    void startSplash(std::shared_ptr<app::SplashState> state) override { m_started(std::move(state)); }

private:
    std::function<void(std::shared_ptr<app::SplashState>)> m_started;
};

class ShellPagesTest : public ::testing::TestWithParam<SkinCase> {
protected:
    void SetUp() override
    {
        runTask(app::LocaleModel::instance().loadBuiltInTranslations("en"));
        app::RemoteConfig::instance().reset();
        app::resetMenuLists();
    }
    void TearDown() override
    {
        app::RemoteConfig::instance().reset();
        app::resetMenuLists();
    }
    QString appId() const { return QString::fromLatin1(GetParam().appId); }
    QString skin() const { return QString::fromLatin1(GetParam().skinName); }
};

TEST_P(ShellPagesTest, SplashStartsTheRoadAfterItsFirstFrameAndShowsItsProgressAndError)
{
    std::shared_ptr<app::SplashState> road;
    int paintsWhenStarted = -1;
    PaintCounter counter;
    RecordedRoad recorded([&](std::shared_ptr<app::SplashState> state) {
        road = std::move(state);
        paintsWhenStarted = counter.paints;
    });
    app::LoadingPage *page = nullptr;
    KitWindow window(appId(), [&] {
        page = new app::LoadingPage(recorded);
        page->frame()->installEventFilter(&counter);
        return page;
    });
    ASSERT_TRUE(spinUntil([&] { return road != nullptr; }));
    EXPECT_GE(paintsWhenStarted, 1) << "the road started before the splash was drawn";

    auto *bar = page->findChild<app::LoadingBar *>("loadingProgress");
    auto *error = page->findChild<QLabel *>("loadingError");
    ASSERT_TRUE(bar && error);
    EXPECT_EQ(bar->text(), "0%");
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(error->isVisible());
    // The splash's bar has no title and no source icon; its logo and picture come from the skin's assets.
    EXPECT_EQ(page->findChild<QWidget *>("sourceIcon"), nullptr);
    auto *logo = page->findChild<QLabel *>("loadingLogo");
    ASSERT_NE(logo, nullptr);
    EXPECT_FALSE(logo->pixmap().isNull());
    EXPECT_EQ(logo->pixmap().devicePixelRatio(), page->devicePixelRatioF()) << "drawn at the screen's density";
    EXPECT_TRUE(logo->property("assetPath").toString().endsWith("/logo.png"))
        << logo->property("assetPath").toString().toStdString();
    ASSERT_NE(page->findChild<QWidget *>("loadingPicture"), nullptr);
    EXPECT_GT(page->findChild<QWidget *>("loadingPicture")->sizeHint().height(), 0);

    app::advanceSplashStep(*road);
    EXPECT_EQ(bar->text(), "17%");
    app::advanceSplashStep(*road);
    app::advanceSplashStep(*road);
    EXPECT_EQ(bar->text(), "50%");
    EXPECT_EQ(bar->value(), bar->maximum() / 2);
    saveScreenshot(window.host.get(), QStringLiteral("splash_progress"), skin());

    app::showSplashError(*road, QStringLiteral("The service could not be reached"));
    window.settle();
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), "The service could not be reached");
    EXPECT_EQ(bar->text(), "50%") << "an error leaves the progress as it was";
    saveScreenshot(window.host.get(), QStringLiteral("splash_error"), skin());
}

TEST_P(ShellPagesTest, BootstrapsLoadingPageShowsLogoAndProgressButNeverStartsTheRoad)
{
    // The bootstrap's page stands in while its stages run: the road needs what they set up.
    int starts = 0;
    RecordedRoad recorded([&](std::shared_ptr<app::SplashState>) { ++starts; });
    PaintCounter counter;
    app::LoadingPage *page = nullptr;
    KitWindow window(appId(), [&] {
        page = new app::LoadingPage(nullptr, app::SplashRoadStart::Never);
        page->frame()->installEventFilter(&counter);
        return page;
    });
    ASSERT_TRUE(spinUntil([&] { return counter.paints >= 1; }));
    window.settle();
    auto *logo = page->findChild<QLabel *>("loadingLogo");
    auto *bar = page->findChild<app::LoadingBar *>("loadingProgress");
    ASSERT_TRUE(logo && bar);
    EXPECT_FALSE(logo->pixmap().isNull());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->text(), "0%");
    saveScreenshot(window.host.get(), QStringLiteral("bootstrap_loading_page"), skin());
    EXPECT_EQ(starts, 0) << "the road starts on the turn after the first frame, which has passed";
}

TEST_P(ShellPagesTest, SideMenuListsEveryItemWithADrawableIconAndTheSignInRow)
{
    KitWindow window(appId(), [] { return new app::MenuPage; });
    window.settle();
    auto *page = window.find<app::MenuPage>("menuPage");
    ASSERT_NE(page, nullptr);
    int rows = 0;
    for (const auto &group : app::menuRegions())
        for (const auto &item : group) {
            const QString route = item.value("route").toString();
            auto *row = page->findChild<app::SideMenuRow *>("menu_" + route);
            ASSERT_NE(row, nullptr) << route.toStdString();
            EXPECT_EQ(row->text(), app::menuTitleText(item.value("title").toString()));
            EXPECT_FALSE(row->text().isEmpty()) << route.toStdString();
            EXPECT_TRUE(drawable(row->config().icon)) << route.toStdString() << " has no glyph";
            EXPECT_EQ(row->config().iconSize, 24);
            ++rows;
        }
    EXPECT_GE(rows, 8);
    auto *action = page->findChild<app::SideMenuRow *>("route_action");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), app::translate("login"));
    EXPECT_EQ(action->config().icon, expectationsFor(GetParam()).loginIcon);
    EXPECT_TRUE(drawable(action->config().icon));
    EXPECT_TRUE(action->isVisible());
    auto *brand = page->findChild<QLabel *>("menuBrand");
    ASSERT_NE(brand, nullptr);
    EXPECT_FALSE(brand->pixmap().isNull());
    EXPECT_NE(page->findChild<QWidget *>("menuClose"), nullptr);
    saveScreenshot(window.host.get(), QStringLiteral("menu_page"), skin());
}

TEST_P(ShellPagesTest, MenuFontScaleGrowsSideAndHelpRows)
{
    app::RemoteConfig::instance().replace({{"menu_font_scale", QStringLiteral("1.5")}});
    {
        KitWindow window(appId(), [] { return new app::MenuPage; });
        auto *row = window.host->findChild<app::SideMenuRow *>("menu_account");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->config().iconSize, 36);
        EXPECT_EQ(row->config().titleSize, 30);
    }
    KitWindow window(appId(), [] { return new app::HelpMenuPage; });
    auto *row = window.host->findChild<app::MenuRow *>("menu_faq");
    ASSERT_NE(row, nullptr);
    EXPECT_DOUBLE_EQ(row->config().fontScale, 1.5);
}

// A row pressed with the pointer keeps the focus, but its light follows the pointer: once the pointer has
// gone, nothing stays lit. The keyboard's focus lights its row. Both kinds of menu row behave alike.
TEST_P(ShellPagesTest, MenuRowsStayLitOnlyForTheKeyboardsFocus)
{
    struct Kind {
        const char *name;
        std::function<QWidget *()> page;
        const char *row;
        std::function<bool(QWidget *)> lit;
    };
    const Kind kinds[] = {
        {"side menu", [] { return new app::MenuPage; }, "route_action",
         [](QWidget *row) { return static_cast<app::SideMenuRow *>(row)->isLit(); }},
        {"help menu", [] { return new app::HelpMenuPage; }, "menu_faq",
         [](QWidget *row) { return static_cast<app::MenuRow *>(row)->isLit(); }},
    };
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        KitWindow window(appId(), kind.page);
        window.settle();
        QWidget *row = window.host->findChild<QWidget *>(QString::fromLatin1(kind.row));
        ASSERT_NE(row, nullptr);
        // Pressed, then let go outside it: the row has the focus and nothing opened.
        QTest::mousePress(row, Qt::LeftButton, Qt::NoModifier, row->rect().center());
        QTest::mouseRelease(row, Qt::LeftButton, Qt::NoModifier, QPoint(-5, -5));
        window.settle();
        EXPECT_TRUE(row->hasFocus());
        EXPECT_FALSE(row->underMouse());
        EXPECT_FALSE(kind.lit(row)) << "the light stayed after the pointer left";
        row->clearFocus();
        row->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(kind.lit(row)) << "the keyboard's focus is marked";
        saveScreenshot(window.host.get(), QStringLiteral("menu_row_keyboard_focus_") + QString::fromLatin1(kind.row), skin());
    }
}

TEST_P(ShellPagesTest, HelpMenuShowsOneCardPerGroupWithItsRows)
{
    // Only the messaging channel has a configured link; the other contact entries and the backup address
    // (no panel in this build) can open nothing and show disabled.
    FakeNavigation navigation;
    navigation.contactLink = [](const QString &entry) -> std::optional<QString> {
        if (entry == QLatin1String("telegram"))
            return QStringLiteral("https://t.example/mirrow");
        return entry == QLatin1String("website") ? std::optional<QString>(QString()) : std::nullopt;
    };
    const QStringList openNothing{"liveChat", "telegramGroup", "website", "backupDomain", "featureRequest", "bugReport"};
    // The menu asks the screen that is up, here the window, lent the navigation above.
    KitWindow window(appId(), [] { return new app::HelpMenuPage; }, true,
                     [&navigation](QWidget *host) { navigation.lendTo(host); });
    auto *page = window.find<app::HelpMenuPage>("helpMenuPage");
    ASSERT_NE(page, nullptr);
    auto *title = page->findChild<QLabel *>("appBarTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), app::translate("help_title"));
    int groups = 0;
    for (const auto &group : app::helpMenus()) {
        if (group.isEmpty())
            continue;
        auto *card = page->findChild<app::MenuGroupCard *>(QStringLiteral("helpGroup_%1").arg(groups++));
        ASSERT_NE(card, nullptr);
        for (const auto &item : group) {
            const QString route = item.value("route").toString();
            auto *row = card->findChild<app::MenuRow *>("menu_" + route);
            ASSERT_NE(row, nullptr) << route.toStdString();
            EXPECT_FALSE(row->config().title.isEmpty());
            EXPECT_TRUE(drawable(row->config().icon)) << route.toStdString() << " has no glyph";
            EXPECT_EQ(row->isEnabled(), !openNothing.contains(route)) << route.toStdString();
        }
    }
    EXPECT_EQ(groups, 5);
    EXPECT_EQ(page->findChild<app::MenuGroupCard *>(QStringLiteral("helpGroup_%1").arg(groups)), nullptr);
    saveScreenshot(window.host.get(), QStringLiteral("help_menu"), skin());
}

// A configured side menu shows an entry that can open nothing here (a contact entry without its link, the
// backup address without its panel) disabled, as the help menu does; the others stay enabled.
TEST_P(ShellPagesTest, SideMenuShowsEntriesThatOpenNothingDisabled)
{
    runTask(app::loadMenuRegions(
        QStringLiteral(R"([[{"route":"faq"},{"route":"telegram"}],[{"route":"backupDomain"},{"route":"about"}]])")));
    KitWindow window(appId(), [] { return new app::MenuPage; });
    window.settle();
    const struct {
        const char *route;
        bool enabled;
    } kRows[] = {{"faq", true}, {"telegram", false}, {"backupDomain", false}, {"about", true}};
    for (const auto &expected : kRows) {
        SCOPED_TRACE(expected.route);
        auto *row = window.host->findChild<app::SideMenuRow *>(QStringLiteral("menu_") + QLatin1String(expected.route));
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->isVisible());
        EXPECT_EQ(row->isEnabled(), expected.enabled);
    }
    saveScreenshot(window.host.get(), QStringLiteral("menu_page_entries_opening_nothing"), skin());
}

// A menu list reloaded while its page shows (a sign-out, a new configuration) is what the page then lists.
TEST_P(ShellPagesTest, MenuPagesFollowAReloadedList)
{
    KitWindow side(appId(), [] { return new app::MenuPage; });
    side.settle();
    ASSERT_NE(side.host->findChild<app::SideMenuRow *>("menu_store"), nullptr);
    runTask(app::loadMenuRegions(QStringLiteral(R"([[{"route":"about"}]])")));
    side.settle();
    EXPECT_NE(side.host->findChild<app::SideMenuRow *>("menu_about"), nullptr);
    EXPECT_EQ(side.host->findChild<app::SideMenuRow *>("menu_store"), nullptr) << "the old rows go";

    KitWindow help(appId(), [] { return new app::HelpMenuPage; });
    help.settle();
    ASSERT_NE(help.host->findChild<app::MenuRow *>("menu_faq"), nullptr);
    runTask(app::loadHelpMenus(QStringLiteral(R"([[{"route":"about"}]])")));
    help.settle();
    EXPECT_NE(help.host->findChild<app::MenuRow *>("menu_about"), nullptr);
    EXPECT_EQ(help.host->findChild<app::MenuRow *>("menu_faq"), nullptr);
}

TEST_P(ShellPagesTest, ShellHasItsBottomBarOnlyInTheSkinThatShowsOne)
{
    KitWindow window(appId(), [] {
        auto *content = app::plainLabel(QStringLiteral("home"));
        content->setAlignment(Qt::AlignCenter);
        return new app::NavigationShell(content);
    });
    auto *shell = window.find<app::NavigationShell>("navigationShell");
    ASSERT_NE(shell, nullptr);
    window.settle();
    app::BottomNavBar *bar = shell->bar();
    if (!expectationsFor(GetParam()).bottomBar) {
        EXPECT_EQ(bar->count(), 0);
        EXPECT_FALSE(bar->isVisible());
        EXPECT_EQ(bar->height(), 0);
        saveScreenshot(window.host.get(), QStringLiteral("shell"), skin());
        return;
    }
    ASSERT_EQ(bar->count(), 5);
    EXPECT_TRUE(bar->isVisible());
    // The location "/" selects the home entry.
    EXPECT_EQ(bar->selectedIndex(), 2);
    for (const auto &group : app::bottomNavMenus())
        for (const auto &entry : group) {
            const QString route = entry.value("route").toString();
            auto *tab = bar->findChild<QAbstractButton *>("navTab_" + route);
            ASSERT_NE(tab, nullptr) << route.toStdString();
            EXPECT_EQ(tab->text(), app::translate(entry.value("title").toString()));
            EXPECT_EQ(tab->isChecked(), route == "home") << route.toStdString();
            EXPECT_TRUE(drawable(char32_t(entry.value("icon").toUInt()))) << route.toStdString();
        }
    saveScreenshot(window.host.get(), QStringLiteral("shell"), skin());

    // Asked again with nothing changed (every navigation asks), the bar keeps its tabs; another selection
    // draws them anew with the new tab checked.
    QList<app::MenuItem> entries;
    for (const auto &group : app::bottomNavMenus())
        entries.append(group);
    QPointer<QAbstractButton> homeTab = bar->findChild<QAbstractButton *>("navTab_home");
    bar->setEntries(entries, 2);
    app::LocaleModel::instance().notifyListeners();
    window.settle();
    EXPECT_FALSE(homeTab.isNull()) << "the tabs were made anew for the same look";
    bar->setEntries(entries, 0);
    window.settle();
    EXPECT_TRUE(homeTab.isNull());
    EXPECT_EQ(bar->selectedIndex(), 0);
    const QString firstRoute = entries.first().value("route").toString();
    auto *first = bar->findChild<QAbstractButton *>("navTab_" + firstRoute);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isChecked());

    // The skin made anew at run time without a bar: the next build of the shell has none.
    app::setCurrentSkin(app::createSkin(QStringLiteral("mirrow")));
    app::LocaleModel::instance().notifyListeners();
    EXPECT_EQ(bar->count(), 0);
    EXPECT_EQ(bar->height(), 0);
}

INSTANTIATE_TEST_SUITE_P(Skins, ShellPagesTest, ::testing::ValuesIn(kSkinCases), skinCaseName);

}  // namespace
}  // namespace mirrow::test
