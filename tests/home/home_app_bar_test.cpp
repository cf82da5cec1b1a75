// The home screen's app bar driven as a user sees it: its buttons are built once and change in place, and a
// new toolbar menu shows its buttons in the very frame that follows.
#include "home_fixture.h"

#include <QToolButton>

#include "ui/menus/menu_lists.h"

namespace mirrow::test {
namespace {

struct BarSkin {
    const char *appId;
    const char *name;
};
void PrintTo(const BarSkin &row, std::ostream *out) { *out << row.name; }

class HomeAppBarTest : public HomeTest, public ::testing::WithParamInterface<BarSkin> {
protected:
    void TearDown() override
    {
        HomeTest::TearDown();
        app::resetMenuLists();
    }
    QToolButton *button(const char *name) const { return page()->findChild<QToolButton *>(QString::fromLatin1(name)); }
    static QLabel *badgeOn(QToolButton *button)
    {
        return button ? button->findChild<QLabel *>(QStringLiteral("unreadBadge")) : nullptr;
    }
    static QString shownBadge(QToolButton *button)
    {
        QLabel *badge = badgeOn(button);
        return badge && badge->isVisible() ? badge->text() : QString();
    }
};

TEST_P(HomeAppBarTest, ButtonsChangeInPlaceAndANewToolbarShowsAtOnce)
{
    // No configured toolbar: the bar leads to the in-app messages.
    runTask(app::loadHomeAppbarActionMenus(std::nullopt));
    start(GetParam().appId);
    QToolButton *messages = button("toolbar_inAppMessage");
    QToolButton *login = button("homeLoginButton");
    QToolButton *menu = button("homeMenuButton");
    ASSERT_TRUE(messages && login && menu);
    EXPECT_TRUE(messages->isVisible());
    EXPECT_TRUE(login->isVisible()) << "a visitor is offered the sign-in";
    EXPECT_EQ(menu->isVisible(), !app::Skin::current().values().showsBottomNavigation)
        << "the menu button shows where no bottom bar leads to the menu";
    EXPECT_TRUE(menu->isHidden() || !menu->icon().isNull());
    EXPECT_FALSE(login->icon().isNull());
    EXPECT_FALSE(messages->icon().isNull());
    EXPECT_EQ(shownBadge(messages), QString()) << "nothing unread, no count";

    // Refreshes that change nothing the bar shows keep its very buttons.
    app::LocaleModel::instance().notifyListeners();
    users().notifyListeners();
    runTask(app::loadHomeAppbarActionMenus(std::nullopt));
    settle();
    EXPECT_EQ(button("toolbar_inAppMessage"), messages);
    EXPECT_EQ(button("homeLoginButton"), login);
    EXPECT_EQ(button("homeMenuButton"), menu);

    // The unread count shows on the same button as it changes, and goes with nothing unread.
    struct Count {
        int unread;
        const char *shown;
    };
    for (const Count &count : {Count{3, "3"}, Count{12, "12"}, Count{0, ""}, Count{1, "1"}}) {
        users().setInAppMessages({}, {}, count.unread);
        users().notifyListeners();
        EXPECT_EQ(button("toolbar_inAppMessage"), messages) << count.unread;
        EXPECT_EQ(shownBadge(messages), QString::fromLatin1(count.shown)) << count.unread;
    }
    QLabel *badge = badgeOn(messages);
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(messages->rect().intersects(badge->geometry())) << "the count lies on its button";
    screenshot(root.get(), QStringLiteral("home-app-bar-unread-%1").arg(QString::fromLatin1(GetParam().name)));

    // A new toolbar menu: as it is announced, its buttons are already shown (not a turn later), the count on
    // the new messages button.
    QStringList shownAtOnce;
    QString countAtOnce;
    QObject watcher;
    QObject::connect(&app::menuListsChanged(), &app::Listenable::changed, &watcher, [&] {
        for (const char *name : {"toolbar_notice", "toolbar_inAppMessage"})
            if (QToolButton *shown = button(name); shown && shown->isVisible())
                shownAtOnce.append(QString::fromLatin1(name));
        countAtOnce = shownBadge(button("toolbar_inAppMessage"));
    });
    runTask(app::loadHomeAppbarActionMenus(QStringLiteral(R"([{"route": "notice"}, {"route": "inAppMessage"}])")));
    EXPECT_EQ(shownAtOnce, (QStringList{"toolbar_notice", "toolbar_inAppMessage"}));
    EXPECT_EQ(countAtOnce, QStringLiteral("1"));
    settle();
    ASSERT_TRUE(button("toolbar_notice") && button("toolbar_inAppMessage"));
    EXPECT_LT(button("toolbar_notice")->x(), button("toolbar_inAppMessage")->x()) << "in the menu's order";
    screenshot(root.get(), QStringLiteral("home-app-bar-new-toolbar-%1").arg(QString::fromLatin1(GetParam().name)));

    // Signed in, the same sign-in button is hidden.
    signIn();
    settle();
    EXPECT_EQ(button("homeLoginButton"), login);
    EXPECT_FALSE(login->isVisible()) << "a signed-in user is offered no sign-in";
}

INSTANTIATE_TEST_SUITE_P(Skins, HomeAppBarTest,
                         ::testing::Values(BarSkin{"mirrow", "product"}, BarSkin{app::kBrandAlias, "alias"}),
                         [](const auto &row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mirrow::test
