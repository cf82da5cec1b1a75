/*
 * Drives the app's router through a shared fixture and checks, after each step, which page is on
 * top, which pages lie in the shell's stack and what state the router reports. The tests call
 * initialize() before they expect ordinary pages, because until then a location ends at the splash
 * unless its extra lets it through. Kept and rebuilt pages are told apart by comparing widget
 * pointers. Pages that leave are watched through a QPointer, and their deletion is forced by
 * sending the posted deferred-delete events. Two parameterised suites run the same steps over
 * tables of navigations, while two tests build a router of their own to reach failures the
 * fixture's router does not produce.
 */
#include "router_fixture.h"

#include <QLabel>
#include <QPointer>
#include <QUrl>

#include "core/router/navigator.h"
#include "core/router/route_callbacks.h"
#include "ui/shell/tree_navigation.h"
#include "support/case_names.h"

using namespace mirrow;

namespace {

using AppRouterTest = test::RouterFixture;

TEST_F(AppRouterTest, EveryLocationWaitsAtTheSplashUntilTheAppIsInitialised)
{
    // Nothing has called initialize() yet, so the router starts on the splash and a plain go to
    // the store stays there.
    EXPECT_EQ(topName(), "init");
    router->go("/store");
    EXPECT_EQ(topName(), "init");
    // The flag in the extra lets this one navigation past the splash without initialize(). It does
    // not last: the go to "/init" further down shows the splash again.
    router->go("/store", QVariantMap{{"initialized", true}});
    EXPECT_EQ(topName(), "store");
    EXPECT_EQ(shellStack(), (QStringList{"home", "store"}));

    router->go("/init");
    EXPECT_EQ(topName(), "init");
    // From here on "/init" itself leads on to home, so the reported path is "/" and not the
    // location that was asked for.
    initialize();
    router->go("/init");
    EXPECT_EQ(topName(), "home");
    EXPECT_EQ(router->currentFullPath(), "/");
    // The query of the location reaches the page as parameters: "type=vip" is read back as type
    // "vip".
    router->go("/store?type=vip");
    EXPECT_EQ(topName(), "store");
    EXPECT_EQ(topParameters().value("type"), "vip");
}

TEST_F(AppRouterTest, SignedInUsersGetTheAccountPageInsteadOfTheSignInPages)
{
    initialize();
    for (const char *location : {"/login", "/code", "/code?type=pass_set", "/register"}) {
        router->go(location);
        // The expected page name is cut from the location: mid(1) drops the slash and section()
        // keeps what stands before the "?", so "/code?type=pass_set" gives "code".
        EXPECT_EQ(topName(), QString::fromLatin1(location).mid(1).section('?', 0, 0)) << location;
    }
    signIn();
    for (const char *location : {"/login", "/code", "/code?type=pass_set", "/register"}) {
        // Going home between the rounds means that the account page found next was brought up by
        // this location and is not left over from the one before.
        router->go("/");
        router->go(location);
        EXPECT_EQ(topName(), "account") << location;
    }
    // A push by name must be redirected in the same way as a go by location.
    router->go("/");
    router->pushNamed("login");
    EXPECT_EQ(topName(), "account");
}

TEST_F(AppRouterTest, HomeHasTwoAddressesButOnlySlashCarriesTheName)
{
    initialize();
    router->go("/home");
    EXPECT_EQ(topName(), "home");
    // The page is called "home" at both addresses, but the route's own name is empty at "/home".
    // That is why looking up the name "home" gives "/".
    EXPECT_TRUE(router->currentState().name.isEmpty());
    EXPECT_EQ(router->currentFullPath(), "/home");
    router->go("/");
    EXPECT_EQ(router->currentState().name, "home");
    EXPECT_EQ(router->namedLocation("home"), "/");
    EXPECT_EQ(router->namedLocation("init"), "/init");
    EXPECT_EQ(router->namedLocation("couponCenter"), "/couponCenter");
}

TEST_F(AppRouterTest, UnknownLocationsAndTheLuckySpinShowTheNotFoundPageWhoseButtonLeadsHome)
{
    initialize();
    // "/store/deeper" shows that a location must match as a whole: beginning with the known
    // "/store" is not enough.
    for (const char *location : {"/luckySpin", "/no-such-page", "/store/deeper"}) {
        router->go(location);
        ASSERT_EQ(topName(), "notFound") << location;
        auto *title = router->currentPage()->findChild<QLabel *>("pageTitle");
        ASSERT_NE(title, nullptr);
        EXPECT_FALSE(title->text().isEmpty());
    }
    // The button belongs to the page of the last location in the loop, which is still on top.
    click("returnHomeButton");
    EXPECT_EQ(topName(), "home");
}

TEST_F(AppRouterTest, APageThatCannotBeBuiltShowsTheNotFoundPage)
{
    // A changed copy of the fixture's page table gives a second router two ways to fail: the
    // builder of "faq" throws, and "menu" has no builder at all. Both must end on the not-found
    // page, and the exception must not reach the caller of go().
    app::AppPages failing = pages();
    failing.pages.insert("faq", [](const app::RoutePage &) -> QWidget * { throw std::runtime_error("broken page"); });
    failing.pages.remove("menu");
    auto *other = app::createAppRouter(failing, host.get());
    auto *view = other->createView(nullptr);
    // The second router depends on this as well: before it, both locations would end at the splash
    // and their builders would not be tried.
    initialize();
    other->go("/faq");
    EXPECT_NE(qobject_cast<app::NotFoundPage *>(other->currentPage()), nullptr);
    other->go("/menu");
    EXPECT_NE(qobject_cast<app::NotFoundPage *>(other->currentPage()), nullptr);
    delete view;
}

TEST_F(AppRouterTest, PushAddsAPageThatPopsBackAndGoKeepsPagesThatStay)
{
    initialize();
    router->go("/");
    // Kept so that later checks can tell this very widget from a newly built home page.
    QWidget *home = router->currentPage();
    EXPECT_FALSE(router->canPop());
    // The push returns a handle for the page's result. It is filled when the page is popped, here
    // with "done", and peek() reads it without waiting.
    auto result = router->pushNamed("faq", QVariantMap{{"title", "Fees"}});
    EXPECT_EQ(shellStack(), (QStringList{"home", "faq"}));
    EXPECT_EQ(topParameters().value("title"), "Fees");
    EXPECT_TRUE(router->canPop());
    router->pop(QStringLiteral("done"));
    EXPECT_EQ(result.peek(), std::optional<QVariant>(QStringLiteral("done")));
    EXPECT_EQ(router->currentPage(), home);

    // Unlike a push, go sets the whole stack for the location: "/faq" takes the place of "/store"
    // instead of lying on it, and home, which belongs to both stacks, is not built again.
    router->go("/store");
    router->go("/faq");
    EXPECT_EQ(shellStack(), (QStringList{"home", "faq"}));
    EXPECT_EQ(app::shellNavigatorKey().currentState()->pages().first()->widget(), home) << "home stays built";


    // Replacing swaps only the page on top, so the stack keeps its depth: home and faq become home
    // and store.
    router->replaceNamed("store", QVariantMap{{"type", "vip"}});
    EXPECT_EQ(shellStack(), (QStringList{"home", "store"}));
}

// Going again to the page on top, from one location to another.
struct SamePageCase {
    const char *name;
    const char *from;
    // An invalid QVariant means that the navigation passes no extra. The same holds for toExtra.
    QVariant fromExtra;
    const char *to;
    QVariant toExtra;
    bool rebuilt;          // the page got the new arguments
    QVariant type;         // the "type" the page on top was built with
};

// The fixture is an ordinary one, so the parameter comes in through WithParamInterface instead of
// TestWithParam.
class SamePageNavigation : public AppRouterTest, public ::testing::WithParamInterface<SamePageCase> {};

TEST_P(SamePageNavigation, NewArgumentsRebuildThePageAndOnlyTheSameLocationKeepsIt)
{
    const SamePageCase &c = GetParam();
    initialize();
    router->go(c.from, c.fromExtra);
    ASSERT_EQ(topName(), "store");
    QWidget *before = router->currentPage();
    QWidget *home = app::shellNavigatorKey().currentState()->pages().first()->widget();

    router->go(c.to, c.toExtra);
    EXPECT_EQ(topName(), "store");
    EXPECT_EQ(router->currentPage() != before, c.rebuilt);
    EXPECT_EQ(topParameters().value("type"), c.type);
    EXPECT_EQ(shellStack(), (QStringList{"home", "store"}));
    EXPECT_EQ(app::shellNavigatorKey().currentState()->pages().first()->widget(), home) << "home stays built";

    // The reported state must follow the latest navigation whether or not the page was rebuilt.
    // The query is stored without its "?": "/store?type=svip&devices=5" gives
    // "type=svip&devices=5", and "/store" gives an empty string.
    const app::RouteState state = router->currentState();
    EXPECT_EQ(state.location, c.to);
    EXPECT_EQ(state.extra, c.toExtra);
    EXPECT_EQ(state.encodedQuery, QUrl(QString::fromLatin1(c.to)).query());
    EXPECT_EQ(router->routeInformation().location, c.to);
    EXPECT_EQ(router->routeInformation().state, c.toExtra);
}

const QVariant kNoExtra;
const QVariant kVip = QVariantMap{{"type", "vip"}};
const QVariant kSvip = QVariantMap{{"type", "svip"}};

// The first four cases change or drop the query or the extra and expect a new page; the last two
// repeat the same arguments and expect the old one. Where arguments are left out, the expected
// type is an invalid QVariant, so nothing of the earlier "vip" may linger.
INSTANTIATE_TEST_SUITE_P(
    Router, SamePageNavigation,
    ::testing::Values(
        SamePageCase{"new_query", "/store?type=vip&devices=3", kNoExtra, "/store?type=svip&devices=5", kNoExtra, true, "svip"},
        SamePageCase{"query_left_out", "/store?type=vip", kNoExtra, "/store", kNoExtra, true, QVariant()},
        SamePageCase{"new_extra", "/store", kVip, "/store", kSvip, true, "svip"},
        SamePageCase{"extra_left_out", "/store", kVip, "/store", kNoExtra, true, QVariant()},
        SamePageCase{"same_query", "/store?type=vip&devices=3", kNoExtra, "/store?type=vip&devices=3", kNoExtra, false, "vip"},
        SamePageCase{"same_extra", "/store", kVip, "/store", kVip, false, "vip"}),
    testsupport::ByName{});

TEST_F(AppRouterTest, ObserversHearOfPagesAndPopupsOnTheirOwnNavigator)
{
    // Counts how often a page covers home and how often home comes back to the top.
    struct Aware final : app::RouteAware {
        int current = 0;
        int covered = 0;
        void didPopNext() override { ++current; }
        void didPushNext() override { ++covered; }
    } homeAware;

    initialize();
    router->go("/");
    app::Route *homeRoute = app::Route::of(router->currentPage());
    ASSERT_NE(homeRoute, nullptr);
    app::pageRouteObserver().subscribe(&homeAware, homeRoute);
    // Home is covered and shown again twice, once by push and pop and once by the two go calls, so
    // both counters end at 2.
    router->pushNamed("store");
    router->pop();
    router->go("/faq");
    router->go("/");
    EXPECT_EQ(homeAware.covered, 2);
    EXPECT_EQ(homeAware.current, 2);
    // The observer outlives this test while homeAware is a local object, so the subscription has
    // to end here.
    app::pageRouteObserver().unsubscribe(&homeAware);

    EXPECT_TRUE(shellObserver.pushed.contains("store"));
    EXPECT_FALSE(shellObserver.pushed.contains("popup"));

    auto *content = new QLabel("popup content");
    // The popup lies on the root navigator, above the shell. That makes canPop() true although
    // home is the only page in the shell, and pop(true) closes the popup and hands true to its
    // result.
    auto closed = router->showPopup(content, {QStringLiteral("dialog"), false});
    EXPECT_EQ(rootObserver.pushed.last(), "popup");
    EXPECT_TRUE(router->canPop());
    router->pop(true);
    EXPECT_EQ(closed.peek(), std::optional<QVariant>(true));
    EXPECT_EQ(rootObserver.popped.last(), "popup");
}

// The ways a page leaves its navigator: from the top page to the page that shows after it.
struct LeavingCase {
    const char *name;
    const char *shown;                                   // where the page is shown first
    std::function<void(app::Router *router)> leave;      // how it is taken away
    const char *after;                                   // the page then on top
    // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
    // raw bytes of the struct.
    friend void PrintTo(const LeavingCase &c, std::ostream *os) { *os << c.name; }
};

class LeavingPage : public AppRouterTest, public ::testing::WithParamInterface<LeavingCase> {};

// Code that still holds a page after it was taken away (a reply's callback, a timer) reaches no router,
// navigation or store through it, though the page is deleted only from the event loop.
TEST_P(LeavingPage, APageTakenAwayLeadsNowhereAndIsDeletedFromTheEventLoop)
{
    const LeavingCase &c = GetParam();
    // The string_view compares the text, where two char pointers would compare addresses. The
    // splash has to be shown before initialize(), because afterwards "/init" leads home.
    if (std::string_view(c.shown) != "/init")
        initialize();
    router->go(c.shown);
    QPointer<QWidget> page = router->currentPage();
    ASSERT_NE(page, nullptr);
    // A child of the page stands for any control in it; look-ups from it have to find their answer
    // through its parents.
    auto *control = new QLabel(QStringLiteral("held"), page);
    // All these look-ups must succeed while the page is shown; otherwise the null results after it
    // has left would prove nothing.
    ASSERT_EQ(app::Router::of(control), router);
    ASSERT_EQ(app::navigationOf(control), navigation.navigation());
    ASSERT_NE(app::readStore<app::UserModel>(control), nullptr);
    ASSERT_NE(app::Route::of(control), nullptr);

    // The splash case is initialised only now, as its go to "/" would otherwise end at the splash
    // again.
    if (std::string_view(c.shown) == "/init")
        initialize();
    c.leave(router);
    ASSERT_EQ(topName(), c.after);
    ASSERT_NE(page, router->currentPage());
    ASSERT_FALSE(page.isNull()) << "deleted at once, under whatever code of the page is running";
    EXPECT_FALSE(page->isVisible());
    for (const QWidget *from : {static_cast<const QWidget *>(control), static_cast<const QWidget *>(page.data())}) {
        const std::string which = from == page ? "the page" : "a control of the page";
        EXPECT_EQ(app::Router::of(from), nullptr) << which;
        EXPECT_EQ(app::Navigator::of(from), nullptr) << which;
        EXPECT_EQ(app::navigationOf(from), nullptr) << which;
        EXPECT_EQ(app::readStore<app::UserModel>(from), nullptr) << which;
    }
    // The page it was shown over, and the one shown now, still reach all of it.
    EXPECT_EQ(app::Router::of(router->currentPage()), router);
    EXPECT_EQ(app::navigationOf(router->currentPage()), navigation.navigation());
    EXPECT_NE(app::readStore<app::UserModel>(router->currentPage()), nullptr);

    // No event loop runs in the test, so the posted deletion is carried out by hand. The QPointer
    // turns null once the widget is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Router, LeavingPage,
    ::testing::Values(LeavingCase{"popped", "/store", [](app::Router *r) { r->pop(); }, "home"},
                      LeavingCase{"replaced", "/store", [](app::Router *r) { r->replaceNamed("faq"); }, "faq"},
                      LeavingCase{"left_by_going_elsewhere", "/store", [](app::Router *r) { r->go("/"); }, "home"},
                      LeavingCase{"the_splash_left_at_the_root", "/init", [](app::Router *r) { r->go("/"); }, "home"}),
    testsupport::ByName{});

TEST_F(AppRouterTest, APagePoppedFromItsOwnButtonOutlivesTheClickAndIsThenDeleted)
{
    initialize();
    router->go("/store");
    QPointer<QWidget> page = router->currentPage();
    ASSERT_NE(page, nullptr);
    auto *back = new QPushButton(QStringLiteral("Back"), page);
    back->setObjectName("pageBack");
    back->show();
    // As a back control's handler does: it pops, then goes on with its own page.
    QObject::connect(back, &QPushButton::clicked, page, [this, back] {
        router->pop();
        // This touches the button after its page was taken away, still inside the click's handler.
        // Had pop() deleted the page at once, it would write to freed memory.
        back->setText(QStringLiteral("left"));
    });
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(topName(), "home");
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(back->text(), "left");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
}

TEST_F(AppRouterTest, RouteInformationCarriesTheExtraInPlainForm)
{
    initialize();
    // A callback has no plain form, so it serves as the entry that must not appear in the route
    // information.
    const QVariant login = QVariant::fromValue(app::LoginCallback{[](std::optional<QString>) -> QCoro::Task<> { co_return; }});
    router->go("/unbind", QVariantMap{{"tokens", QVariantList{QVariantMap{{"id", 1}}}}, {"login", login}});
    const app::RouteInformation information = router->routeInformation();
    EXPECT_EQ(information.location, "/unbind");
    // The nested list, map and number come through unchanged, while the "login" entry is missing
    // altogether and not merely empty.
    EXPECT_EQ(information.state, QVariant(QVariantMap{{"tokens", QVariantList{QVariantMap{{"id", 1}}}}}));

    router->go("/");
    // The way back: the restored state becomes the page's extra, so the store is built with type
    // "vip".
    router->restoreRouteInformation({"/store", QVariantMap{{"type", "vip"}}});
    EXPECT_EQ(topName(), "store");
    EXPECT_EQ(topParameters().value("type"), "vip");
}

TEST_F(AppRouterTest, RedirectLoopsEndOnTheErrorPage)
{
    app::RouterConfig config;
    app::RouteDef a;
    a.path = "/a";
    a.builder = [](const app::RouteState &) { return new QLabel("a"); };
    a.redirect = [](QWidget *, const app::RouteState &) { return std::optional<QString>("/b"); };
    // The copy keeps the builder, and only the path and the redirect are changed. Each route now
    // sends the router to the other one.
    app::RouteDef b = a;
    b.path = "/b";
    b.redirect = [](QWidget *, const app::RouteState &) { return std::optional<QString>("/a"); };
    config.routes = {a, b};
    config.initialLocation = "/a";
    // Shows the router's error text, and the object name tells this label from the one the routes'
    // builder makes.
    config.errorBuilder = [](const app::RouteState &state) {
        auto *page = new QLabel(state.error);
        page->setObjectName("errorPage");
        return page;
    };
    app::Router loop(config);
    // The initial location already starts the loop, so no go() is needed. The view is declared
    // after the router and is therefore destroyed before it.
    std::unique_ptr<QWidget> view(loop.createView(nullptr));
    ASSERT_EQ(loop.currentPage()->objectName(), "errorPage");
    EXPECT_TRUE(qobject_cast<QLabel *>(loop.currentPage())->text().startsWith("redirect loop"));
}

}  // namespace
