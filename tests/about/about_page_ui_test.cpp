// The about page in the real root view: what each kind of user sees, and the manual update check.
#include "about/about_fixture.h"

#include <QPushButton>

#include "support/case_names.h"
#include "core/router/navigator.h"
#include "startup/config_wiring.h"
#include "ui/menus/menu_lists.h"

namespace mirrow::test {
namespace {

// Who is signed in, and whether the app is in review mode; what the page then shows.
struct GatingCase {
    const char *name;
    std::optional<StaffRole> staff;  // none: nobody signed in
    bool reviewMode;
    QStringList sections;
};

const QStringList kNoSections;
const QStringList kTesterSections{QStringLiteral("dnsSpeedTestPanel"), QStringLiteral("portCheckButton")};
const QStringList kAdminSections{QStringLiteral("DiagnosticsPanel"), QStringLiteral("dnsSpeedTestPanel"),
                                 QStringLiteral("portCheckButton")};

const GatingCase kGatingCases[] = {
    {"signed_out", std::nullopt, false, kNoSections},
    {"no_role", kStaffRoles[0], false, kNoSections},
    {"tester", kStaffRoles[1], false, kTesterSections},
    {"admin", kStaffRoles[2], false, kAdminSections},
    {"no_role_in_review", kStaffRoles[0], true, kNoSections},
    {"tester_in_review", kStaffRoles[1], true, kTesterSections},
    {"admin_in_review", kStaffRoles[2], true, kAdminSections},
};

void PrintTo(const GatingCase &value, std::ostream *out) { *out << value.name; }

// Shows the page over the root navigator with the given services.
app::AboutPage *pushAbout(app::AboutPage::Services services)
{
    app::AboutPage *page = nullptr;
    app::PageSpec spec;
    spec.key = QStringLiteral("aboutUnderTest");
    spec.build = [&](app::Route *) {
        return page = new app::AboutPage(std::move(services), app::uiIdentitySwitchDependencies());
    };
    app::rootNavigatorKey().currentState()->pushPage(spec);
    return page;
}

bool menuHoldsRoute(const app::MenuGroups &groups, const QString &route)
{
    for (const QList<app::MenuItem> &group : groups)
        for (const app::MenuItem &item : group)
            if (item.value(QStringLiteral("route")).toString() == route)
                return true;
    return false;
}

class AboutGatingTest : public AboutFixture, public ::testing::WithParamInterface<std::tuple<GatingCase, AccountSkin>> {};

TEST_P(AboutGatingTest, StaffToolsFollowTheRolesAndReviewModeOnlyHidesTheUpdateButton)
{
    const auto &[gating, skin] = GetParam();
    startRoot(skin.appId);
    if (gating.staff)
        signInAs(*gating.staff);
    ASSERT_FALSE(HasFatalFailure());
    if (gating.reviewMode)
        configure(QStringLiteral("app_review_switch"), QStringLiteral(R"({"status":"on","macos":"all"})"));
    app::AboutPage *page = pushAbout(app::AboutPage::Services::standard(pages.updateDependencies()));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->isVisible(); }));
    settle();

    EXPECT_EQ(page->staffSections(), gating.sections);
    ASSERT_TRUE(page->updateButton());
    EXPECT_EQ(page->updateButton()->isVisible(), !gating.reviewMode);
    EXPECT_TRUE(page->updateButton()->isEnabled());
    auto *version = page->findChild<QLabel *>(QStringLiteral("aboutVersion"));
    ASSERT_TRUE(version);
    EXPECT_TRUE(version->text().contains(app::AppIdentity::version())) << version->text().toStdString();
    EXPECT_TRUE(waitUntil([&] { return page->logo()->isVisible(); })) << "the logo shows once its path is known";
    if (!gating.reviewMode && (gating.staff || skin.appId == std::string("vesk")))
        saveScreenshot(root->window(), QStringLiteral("about_%1-%2").arg(QLatin1String(gating.name), QLatin1String(skin.name)));
}

INSTANTIATE_TEST_SUITE_P(Roles, AboutGatingTest, ::testing::Combine(::testing::ValuesIn(kGatingCases), ::testing::ValuesIn(kAccountSkins)),
                         [](const auto &test) {
                             return std::string(std::get<0>(test.param).name) + "_" + std::get<1>(test.param).name;
                         });

class AboutPageTest : public AboutFixture {};

// The roles are read at every draw: a sign-in or sign-out while the page shows redraws it, and a panel that
// stays keeps what was typed into it.
TEST_F(AboutPageTest, ThePageFollowsSignInAndSignOutWhileItShows)
{
    startRoot("mirrow");
    app::AboutPage *page = pushAbout(app::AboutPage::Services::standard(pages.updateDependencies()));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->isVisible(); }));
    EXPECT_EQ(page->staffSections(), kNoSections);

    signInAs(kStaffRoles[2]);
    ASSERT_TRUE(waitUntil([&] { return page->staffSections() == kAdminSections; }));
    QPointer<app::DiagnosticsPanel> panel = page->diagnosticsPanel();
    panel->needleField()->setText(QStringLiteral("https://typed.example/page"));
    users()->notifyListeners();
    settle();
    EXPECT_EQ(page->diagnosticsPanel(), panel.data()) << "a redraw keeps the panel";
    EXPECT_EQ(panel->needleField()->text(), QStringLiteral("https://typed.example/page"));

    runTask(users()->signOut());
    EXPECT_TRUE(waitUntil([&] { return page->staffSections().isEmpty(); }));
    EXPECT_TRUE(waitUntil([&] { return panel.isNull() || !panel->isVisible(); })) << "the panel goes with the role";
}

// The route and both menus open the page; its update button runs the manual check, which compares the
// update map's "manual_check_version" whatever the channel's policy says.
TEST_F(AboutPageTest, TheRouteOpensThePageAndTheUpdateButtonRunsTheManualCheck)
{
    EXPECT_TRUE(menuHoldsRoute(app::menuRegions(), QStringLiteral("about"))) << "the product skin's side menu";
    EXPECT_TRUE(menuHoldsRoute(app::accountMenus(), QStringLiteral("about")));
    startRoot("mirrow");
    app::AboutPage *page = openAbout();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->updateButton()->isVisible());

    click(page->updateButton());
    app::AppDialog *answer = waitDialog();
    ASSERT_TRUE(answer);
    EXPECT_EQ(titleOf(answer), app::translate(QStringLiteral("no_update_title")));
    closeDialogs();

    // Only the manual version is newer, and no policy is configured: the automatic check would stay quiet.
    {
        std::lock_guard lock(config->mutex);
        config->appUpdate = fake::staffAppUpdate("0.0.1", "999.0.0");
        config->configModified += 1;
    }
    // The check refreshes the configuration first; the last fetch is forgotten so that it is due.
    client->clearApiCaches();
    click(page->updateButton());
    // A second press while the check runs starts no second one.
    click(page->updateButton());
    app::AppDialog *offer = waitDialog();
    ASSERT_TRUE(offer);
    EXPECT_EQ(titleOf(offer), app::translate(QStringLiteral("update_title")));
    EXPECT_TRUE(textOf(offer).contains(QStringLiteral("999.0.0"))) << textOf(offer).toStdString();
    settle();
    EXPECT_EQ(dialogs().size(), 1);
}

}  // namespace
}  // namespace mirrow::test
