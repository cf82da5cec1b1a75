// The nodes page's rules: which tabs an account gets, when the country button shows, the popup count.
#include <gtest/gtest.h>

#include "support/case_names.h"
#include "ui/nodes/nodes_page_rules.h"

namespace mirrow::test {
namespace {

using app::NodesByType;
using app::NodesTab;

// Checks the decisions behind the nodes page as plain function calls, with no page or window. The
// tab tests fill enabled and disabled nodes by type and region, ask whether the account uses
// signup nodes, and pass that answer on to get the tabs. The other tests cover the country button,
// the popup counter and the location text, each from its arguments alone. The same node serves as
// an enabled or a disabled one, since the map it is put in makes the difference.
app::Node signupNode()
{
    app::Node node;
    node.id = "1";
    node.type = "free_signup";
    node.region = "jp";
    return node;
}

struct TabCase {
    const char *name;
    bool newUser;
    bool admin;
    bool enabledSignup;
    bool disabledSignup;
    QStringList types;
    QStringList firstLabelKeys;
    // Compared for admins only, so the other cases leave it empty.
    QStringList adminLabelKeys;
};

class NodesTabs : public ::testing::TestWithParam<TabCase> {};

TEST_P(NodesTabs, FollowTheAccountKind)
{
    const TabCase &c = GetParam();
    NodesByType enabled, disabled;
    if (c.enabledSignup)
        enabled["free_signup"]["jp"] = {signupNode()};
    if (c.disabledSignup)
        disabled["free_signup"]["jp"] = {signupNode()};
    // The tabs do not see the nodes themselves, only this answer, so the two calls have to agree
    // on what it means.
    const bool signup = app::usesSignupNodes(c.newUser, c.admin, enabled, disabled);
    const QList<NodesTab> tabs = app::nodesPageTabs(c.admin, signup);
    QStringList types;
    for (const NodesTab &tab : tabs)
        types.append(tab.type);
    EXPECT_EQ(types, c.types);
    EXPECT_EQ(tabs.first().labelKeys, c.firstLabelKeys);
    if (c.admin) {
        EXPECT_EQ(tabs.last().labelKeys, c.adminLabelKeys);
    }
}

// Signup nodes replace the free tab for new users only, which is why the guest keeps "free"
// although enabled ones exist. Disabled ones count for an admin but not for an ordinary new user.
// An admin's fourth tab is whichever of "free" and "free_signup" is not already first.
INSTANTIATE_TEST_SUITE_P(
    Cases, NodesTabs,
    ::testing::Values(
        TabCase{"guest", false, false, true, false, {"free", "regular", "vip"}, {"node_free"}, {}},
        TabCase{"new_user_without_signup_nodes", true, false, false, false, {"free", "regular", "vip"}, {"node_free"}, {}},
        TabCase{"new_user_with_signup_nodes", true, false, true, false, {"free_signup", "regular", "vip"},
                {"node_free_signup", "node_free"}, {}},
        TabCase{"new_user_with_only_disabled_signup_nodes", true, false, false, true, {"free", "regular", "vip"},
                {"node_free"}, {}},
        TabCase{"admin", false, true, false, false, {"free", "regular", "vip", "free_signup"}, {"node_free"},
                {"node_admin_free_signup", "node_admin_free", "node_free_signup", "node_free"}},
        TabCase{"new_admin_with_disabled_signup_nodes", true, true, false, true, {"free_signup", "regular", "vip", "free"},
                {"node_free_signup", "node_free"}, {"node_admin_free", "node_free"}}),
    testsupport::ByName{});

struct CountryCase {
    const char *name;
    const char *hidden;
    const char *chosen;
    bool admin;
    bool shown;
};

class CountryButton : public ::testing::TestWithParam<CountryCase> {};

TEST_P(CountryButton, HidesForListedCountries)
{
    const CountryCase &c = GetParam();
    EXPECT_EQ(app::countryButtonShown(c.hidden, c.chosen, c.admin), c.shown);
}

// The hidden list is split at "|" and compared without case, so "US|JP" hides the button for "jp".
// "all" works anywhere in the list, even with no country chosen. Being an admin overrides both.
INSTANTIATE_TEST_SUITE_P(Cases, CountryButton,
                         ::testing::Values(CountryCase{"nothing_hidden", "", "jp", false, true},
                                           CountryCase{"all_hidden", "ALL", "jp", false, false},
                                           CountryCase{"all_in_lower_case", "us|all", "", false, false},
                                           CountryCase{"chosen_hidden", "US|JP", "jp", false, false},
                                           CountryCase{"other_hidden", "US", "jp", false, true},
                                           CountryCase{"admin_sees_it_anyway", "ALL", "jp", true, true}),
                         testsupport::ByName{});

TEST(TierPopupCount, TickedBoxReachesTheLimitAtOnce)
{
    EXPECT_EQ(app::popupCountAfterClose(0, 3, false), 1);
    EXPECT_EQ(app::popupCountAfterClose(0, 3, true), 3);
    // A count already past the limit comes back down to it: 7 with a limit of 3 gives 3, not 8.
    EXPECT_EQ(app::popupCountAfterClose(7, 3, true), 3);
}

TEST(CountryLocation, CountryNameIsBoldAndEverythingElsePlain)
{
    EXPECT_EQ(app::countryLocationHtml("Nodes for {{country}}. Change {{country}}?", "Japan"),
              "Nodes for <b>Japan</b>. Change <b>Japan</b>?");
    // The template and the name are both escaped, and only the bold tags stay as markup. Escaping
    // after the tags were put in would turn them into visible text.
    EXPECT_EQ(app::countryLocationHtml("<i>{{country}}</i>", "A&B"), "&lt;i&gt;<b>A&amp;B</b>&lt;/i&gt;");
}

}  // namespace
}  // namespace mirrow::test
