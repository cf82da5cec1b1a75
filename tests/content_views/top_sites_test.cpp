// The top sites page on a clock the test moves: the countdown after a connection, the two switches with
// their stored values and events, the featured grid's columns, a missing "featured" category and the empty
// state's forced refresh; with screenshots of the grid, a list, the empty state and the countdown.
#include "ad_fixture.h"
#include "kit_fixture.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "content_endpoints.h"
#include "fake_json.h"
#include "fake_media.h"
#include "fake_service.h"
#include "api/content/faq_top_sites.h"
#include "api/hosts/host_registry.h"
#include "ui/content/ad_parts.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/widgets/checkbox_row.h"
#include "ui/web/top_sites_page.h"
#include "ui/shell/widgets/shown_items.h"

namespace mirrow::test {
namespace {

using app::TopSitesPage;
using namespace std::chrono_literals;

// One site in the form the page reads. The body holds markup, so the page gets HTML and not plain
// text, and the empty logo means that there is no picture to load. An empty link makes a site that
// cannot be opened.
QVariantMap site(const QString &title, const QString &link = QStringLiteral("https://127.0.0.1:9/site"))
{
    return {{"title", title}, {"body", QStringLiteral("<p>%1 for <b>everyone</b>.</p>").arg(title)}, {"field_links", link}, {"field_logo", QString()}};
}

// Seven featured sites for the grid and two short categories for the lists. The second tool has an
// empty link on purpose: the list test taps it and expects nothing to open.
QVariantMap demoSites()
{
    QVariantList featured;
    for (const char *title : {"News", "Tube", "Maps", "Mail", "Notes", "Shop", "Wiki"})
        featured.append(site(QString::fromLatin1(title)));
    return {{"featured", featured},
            {"news", QVariantList{site(QStringLiteral("Daily")), site(QStringLiteral("Weather"))}},
            {"tools", QVariantList{site(QStringLiteral("Notes")), site(QStringLiteral("Empty link"), QString())}}};
}

// The page's outside world as the test sees it.
struct SitesWorld {
    // Shared with the page, so moving it here moves the page's time. No real seconds pass, and
    // running() tells whether something still ticks.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Read through a callback at the time the page asks, so a test has to fill it before it builds
    // the page.
    QVariantMap sites;
    // One element per refresh, holding whether it was forced.
    QList<bool> refreshes;
    // A missing key means never stored, which the page can tell apart from a stored false. Changes
    // made by the switches land here too.
    QHash<QString, bool> preferences;
    QList<std::pair<QString, QVariantMap>> events;
    QList<std::pair<QString, QString>> opened;

    // The callbacks capture this world, so it has to outlive the page; the tests declare it before
    // the page or window.
    app::TopSitesDeps deps()
    {
        app::TopSitesDeps d;
        d.clock = clock;
        d.sites = [this] { return sites; };
        d.refresh = [this](bool force) -> QCoro::Task<> {
            refreshes.append(force);
            co_return;
        };
        // Returns no value for an absent key. Answering false instead would turn the "don't show"
        // switch on for a user who had never touched it.
        d.preference = [this](const QString &key) -> std::optional<bool> {
            if (!preferences.contains(key))
                return std::nullopt;
            return preferences.value(key);
        };
        d.setPreference = [this](const QString &key, bool value) { preferences.insert(key, value); };
        d.configValue = [](const QString &) { return std::optional<QString>(); };
        d.logEvent = [this](const QString &name, const QVariantMap &params) { events.append({name, params}); };
        // Only records the link and the event name, so a tap in a test opens nothing outside it.
        d.openLink = [this](const QString &link, const QString &event, const QVariantMap &) { opened.append({link, event}); };
        d.canOpenLink = [](QString) -> QCoro::Task<bool> { co_return false; };
        return d;
    }
};

// Widths of 200 and 300 both give the minimum of five. Above that the count grows with the width:
// from 600 to 1000 it goes from 11 to 19, eight columns for 400 more.
TEST(TopSitesPageTest, TheFeaturedGridHasAtLeastFiveColumns)
{
    struct Case {
        int width;
        int columns;
    };
    for (const Case &c : {Case{200, 5}, Case{300, 5}, Case{600, 11}, Case{1000, 19}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(app::topSiteColumns(c.width), c.columns);
    }
}

// Follows one page through hiding, the stay-open switch and the close. The count runs from 30 to 0
// and 0 stays up for one more second, which makes the 31 seconds.
TEST(TopSitesPageTest, AfterAConnectionItClosesItself31SecondsLaterUnlessKeptOpen)
{
    SitesWorld world;
    world.sites = demoSites();
    TopSitesPage page(true, world.deps());
    page.resize(420, 720);
    // Showing the page is what starts the count; a page that cannot be seen does not count down.
    page.show();
    QSignalSpy dismissed(&page, &TopSitesPage::dismissed);
    EXPECT_EQ(page.countdown(), 30);
    world.clock->advance(10s);
    EXPECT_EQ(page.countdown(), 20);
    auto *text = page.findChild<QLabel *>(QStringLiteral("topSitesCountdown"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains(QStringLiteral("20")));

    // Out of sight it keeps its seconds: the user must see what closes the sheet.
    page.hide();
    world.clock->advance(5s);
    EXPECT_EQ(page.countdown(), 20);
    page.show();
    world.clock->advance(1s);
    // Only the second after the page came back counts, so 20 becomes 19; the five hidden seconds
    // are not made up for.
    EXPECT_EQ(page.countdown(), 19);

    // Kept open: the countdown and its text go; let go again, it starts over at 30.
    page.setSitesStayOpen(true);
    // This checks that there is no countdown at all. A countdown that has reached 0 is something
    // else: it is still a value, as the later check for 0 shows.
    EXPECT_FALSE(page.countdown());
    EXPECT_EQ(page.findChild<QLabel *>(QStringLiteral("topSitesCountdown")), nullptr);
    EXPECT_EQ(world.clock->running(), 0) << "nothing ticks while it stays open";
    // Twice as long as the countdown takes, so one that had merely been hidden would have closed
    // the page by now.
    world.clock->advance(60s);
    EXPECT_EQ(dismissed.count(), 0);
    page.setSitesStayOpen(false);
    // Switching back starts a new countdown at 30 and does not go on from the 19 it had before.
    EXPECT_EQ(page.countdown(), 30);
    world.clock->advance(30s);
    EXPECT_EQ(page.countdown(), 0);
    EXPECT_EQ(dismissed.count(), 0) << "0 still shows for a second";
    world.clock->advance(1s);
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(world.clock->running(), 0);
    EXPECT_EQ(world.preferences.value(QStringLiteral("sitesStayOpen")), false);
    // One event for each change of the switch, in order: true and then false. Counting, hiding and
    // closing log nothing.
    ASSERT_EQ(world.events.size(), 2);
    EXPECT_EQ(world.events.at(0).first, QStringLiteral("sites_stay_open"));
    EXPECT_EQ(world.events.at(0).second.value(QStringLiteral("value")), true);
    EXPECT_EQ(world.events.at(1).second.value(QStringLiteral("value")), false);
}

// The counter moves on the whole seconds of the close, each value once, and only while the page can be seen:
// put away for a while, it goes on from the value it showed, with the part of the second it had left.
TEST(TopSitesPageTest, TheCounterShowsEachSecondOnceWhileItCanBeSeen)
{
    SitesWorld world;
    world.sites = demoSites();
    TopSitesPage page(true, world.deps());
    page.resize(420, 720);
    // This time passes before the page is shown and must not shorten the countdown.
    world.clock->advance(2500ms);
    EXPECT_EQ(page.countdown(), 30) << "a page not yet shown has not started counting";
    page.show();
    QSignalSpy dismissed(&page, &TopSitesPage::dismissed);
    // Each value with the milliseconds the page had been seen when it came.
    QList<QPair<int, qint64>> shown{{*page.countdown(), 0}};
    // Time during which the page could be seen. The seven hidden seconds are left out, so the
    // expected times stay whole seconds.
    qint64 seenMs = 0;
    // Ends when the page closes itself. The limit of 40 seconds lies well above the expected 31
    // and only stops the loop if the page never closes.
    while (dismissed.isEmpty() && seenMs < 40'000) {
        // At 12.4 s the page shows 18 and has 600 ms of that second left. After the hidden time 17
        // must come at 13.0 s of being seen; a restarted second would bring it at 13.4 s.
        if (seenMs == 12'400) {
            page.hide();
            world.clock->advance(7s);
            EXPECT_EQ(page.countdown(), shown.last().first) << "out of sight it keeps its seconds";
            page.show();
        }
        // Steps of a tenth of a second show when a value changes. With steps of a whole second, a
        // change that came early or late within the second would go unnoticed.
        world.clock->advance(100ms);
        seenMs += 100;
        // Records a value only when it differs from the last one, so a skipped or repeated number
        // shows up in the list. The presence check comes first because there may be no countdown
        // to read.
        if (page.countdown() && *page.countdown() != shown.last().first) {
            shown.append({*page.countdown(), seenMs});
            auto *text = page.findChild<QLabel *>(QStringLiteral("topSitesCountdown"));
            ASSERT_NE(text, nullptr);
            EXPECT_TRUE(text->text().contains(QString::number(*page.countdown()))) << text->text().toStdString();
        }
    }
    // The pairs run from 30 at 0 ms through 29 at 1000 ms down to 0 at 30000 ms, 31 in all.
    QList<QPair<int, qint64>> expected;
    for (int value = 30; value >= 0; --value)
        expected.append({value, qint64(30 - value) * 1000});
    EXPECT_EQ(shown, expected) << "30 down to 0, a second each, none skipped";
    EXPECT_EQ(seenMs, 31'000) << "it closes a second after 0 showed, 31 s of being seen after the start";
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(world.clock->running(), 0);
}

// Two separate reasons for no countdown: the page was not opened by a connection, or it was but
// the user had chosen earlier to keep it open. In both cases nothing may run on the clock.
TEST(TopSitesPageTest, OpenedByRouteItNeverCountsAndAStoredStayOpenStartsNone)
{
    struct Case {
        const char *name;
        bool afterConnection;
        bool storedStayOpen;
    };
    for (const Case &c : {Case{"by route", false, false}, Case{"after connection, kept open before", true, true}}) {
        SCOPED_TRACE(c.name);
        SitesWorld world;
        world.sites = demoSites();
        world.preferences.insert(QStringLiteral("sitesStayOpen"), c.storedStayOpen);
        TopSitesPage page(c.afterConnection, world.deps());
        page.show();
        EXPECT_FALSE(page.countdown());
        EXPECT_EQ(world.clock->running(), 0);
        // The stay-open switch exists only where a countdown could close the page, so it is
        // missing when the page is opened by route.
        EXPECT_EQ(page.findChild<app::CheckboxRow *>(QStringLiteral("sitesStayOpenSwitch")) != nullptr, c.afterConnection);
    }
}

// The switch says "don't show" while the stored value says "show", so the two are opposites, and
// an absent value counts as show. Both directions are checked, reading at the start and writing
// after a click.
TEST(TopSitesPageTest, TheDontShowSwitchShowsTheInverseOfTheStoredValue)
{
    struct Case {
        std::optional<bool> stored;
        bool shownOn;
    };
    for (const Case &c : {Case{std::nullopt, false}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.stored ? (*c.stored ? "stored true" : "stored false") : "absent");
        SitesWorld world;
        world.sites = demoSites();
        if (c.stored)
            world.preferences.insert(QStringLiteral("showSitesOnConnect"), *c.stored);
        TopSitesPage page(false, world.deps());
        page.show();
        auto *toggle = page.findChild<app::CheckboxRow *>(QStringLiteral("dontShowSitesSwitch"));
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(toggle->value(), c.shownOn);
        QTest::mouseClick(toggle->checkbox(), Qt::LeftButton);
        // The click turns the switch to the opposite of shownOn, and storing the inverse of that
        // gives shownOn again. With true stored the switch starts off, goes on, and false is
        // stored. The event carries the stored value too, not the position of the switch.
        EXPECT_EQ(world.preferences.value(QStringLiteral("showSitesOnConnect")), c.shownOn);
        ASSERT_EQ(world.events.size(), 1);
        EXPECT_EQ(world.events.first().first, QStringLiteral("show_sites_on_connect"));
        EXPECT_EQ(world.events.first().second.value(QStringLiteral("value")), c.shownOn);
    }
}

// Runs the page inside the kit window once per skin; skin() gives the name that keeps the
// screenshots of the skins apart.
class TopSitesLookTest : public ::testing::TestWithParam<SkinCase> {
protected:
    QString skin() const { return QString::fromLatin1(GetParam().skinName); }
};

TEST_P(TopSitesLookTest, TheFeaturedGridAListAndTheCountdown)
{
    SitesWorld world;
    world.sites = demoSites();
    KitWindow window(QString::fromLatin1(GetParam().appId), [&] { return new TopSitesPage(true, world.deps()); });
    window.settle();
    auto *page = window.find<TopSitesPage>(QStringLiteral("topSitesPage"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->selectedCategory(), QStringLiteral("featured"));
    EXPECT_EQ(window.host->findChildren<QWidget *>(QStringLiteral("topSiteTile")).size(), 7);
    // Takes the count from 30 to 25, so the screenshot shows a countdown that is visibly under
    // way.
    world.clock->advance(5s);
    saveScreenshot(window.host.get(), QStringLiteral("top-sites-featured-countdown"), skin());
    // The switches read in the page's text colour, on the dark page as on the light one.
    for (const char *name : {"sitesStayOpenSwitch", "dontShowSitesSwitch"}) {
        auto *row = window.host->findChild<app::CheckboxRow *>(QLatin1String(name));
        ASSERT_NE(row, nullptr) << name;
        auto *label = row->findChild<QLabel *>(QStringLiteral("checkboxRowLabel"));
        ASSERT_NE(label, nullptr) << name;
        // Asks for the colour of the role the label really draws its text with, so the check holds
        // whichever palette role that is.
        EXPECT_EQ(label->palette().color(label->foregroundRole()), app::Skin::current().textColour()) << name;
    }

    // A tab shows its category as a list; a site without a link does nothing.
    QPushButton *news = nullptr;
    // Looks for the tab by its category property and not by its text. The one taken is "tools",
    // because its second site is the one without a link.
    for (auto *tab : window.host->findChildren<QPushButton *>(QStringLiteral("topSiteTab")))
        if (tab->property("category") == QStringLiteral("tools"))
            news = tab;
    ASSERT_NE(news, nullptr);
    QTest::mouseClick(news, Qt::LeftButton);
    window.settle();
    const auto items = window.host->findChildren<QWidget *>(QStringLiteral("topSiteListItem"));
    ASSERT_EQ(items.size(), 2);
    QTest::mouseClick(items.at(0), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(items.at(1), Qt::LeftButton, {}, QPoint(10, 10));
    // Two rows were tapped and one link opened: "Notes" has a link, "Empty link" has none.
    ASSERT_EQ(world.opened.size(), 1);
    EXPECT_EQ(world.opened.first().second, QStringLiteral("launch_url_top_site"));
    saveScreenshot(window.host.get(), QStringLiteral("top-sites-list"), skin());
}

// Guards against building widgets for a whole long category. Both the grid and the list must stop
// at kMostItemsShown, however many sites were delivered.
TEST_P(TopSitesLookTest, TenThousandSitesInACategoryShowTheFirstOnesOnly)
{
    SitesWorld world;
    QVariantList featured;
    QVariantList tools;
    for (int i = 0; i < 10'000; ++i) {
        // Every site has its own number in the link, so the link opened at the end tells which
        // site a row stands for.
        featured.append(site(QStringLiteral("Tile %1").arg(i), QStringLiteral("https://127.0.0.1:9/tile/%1").arg(i)));
        tools.append(site(QStringLiteral("Tool %1").arg(i), QStringLiteral("https://127.0.0.1:9/tool/%1").arg(i)));
    }
    world.sites = {{"featured", featured}, {"tools", tools}};
    KitWindow window(QString::fromLatin1(GetParam().appId), [&] { return new TopSitesPage(true, world.deps()); });
    window.settle();
    EXPECT_EQ(window.host->findChildren<QWidget *>(QStringLiteral("topSiteTile")).size(), app::kMostItemsShown);
    for (auto *tab : window.host->findChildren<QPushButton *>(QStringLiteral("topSiteTab")))
        if (tab->property("category") == QStringLiteral("tools"))
            QTest::mouseClick(tab, Qt::LeftButton);
    window.settle();
    // Carries out the deletions that are still waiting. Otherwise widgets of the category just
    // left could still be counted among the objects below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto items = window.host->findChildren<QWidget *>(QStringLiteral("topSiteListItem"));
    ASSERT_EQ(items.size(), app::kMostItemsShown);
    EXPECT_LT(window.host->findChildren<QObject *>().size(), 10'000) << "no object per site past the shown ones";
    saveScreenshot(window.host.get(), QStringLiteral("top-sites-ten-thousand"), skin());
    // The first row must open number 0, which shows that the cut keeps the start of the list in
    // its delivered order.
    QTest::mouseClick(items.first(), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(world.opened.size(), 1);
    EXPECT_EQ(world.opened.first().first, QStringLiteral("https://127.0.0.1:9/tool/0"));
}

// Two different kinds of nothing: sites exist but none are featured, so the page stays on an empty
// "featured" selection with one tab for "news"; or there are no sites at all, and the empty text
// and the refresh button appear.
TEST_P(TopSitesLookTest, WithoutFeaturedSitesNothingShowsAndAnEmptyListOffersARefresh)
{
    SitesWorld world;
    world.sites = {{"news", QVariantList{site(QStringLiteral("Daily"))}}};
    {
        KitWindow window(QString::fromLatin1(GetParam().appId), [&] { return new TopSitesPage(false, world.deps()); });
        window.settle();
        auto *page = window.find<TopSitesPage>(QStringLiteral("topSitesPage"));
        EXPECT_EQ(page->selectedCategory(), QStringLiteral("featured"));
        EXPECT_TRUE(window.host->findChildren<QWidget *>(QStringLiteral("topSiteTile")).isEmpty());
        EXPECT_TRUE(window.host->findChildren<QWidget *>(QStringLiteral("topSiteListItem")).isEmpty());
        const auto tabs = window.host->findChildren<QPushButton *>(QStringLiteral("topSiteTab"));
        ASSERT_EQ(tabs.size(), 1) << "no featured tab";
    }
    // Emptied only after the first window is gone with its block, so the second page starts with
    // no sites.
    world.sites.clear();
    KitWindow window(QString::fromLatin1(GetParam().appId), [&] { return new TopSitesPage(false, world.deps()); });
    window.settle();
    auto *refresh = window.find<QPushButton>(QStringLiteral("topSitesRefresh"));
    ASSERT_NE(refresh, nullptr);
    EXPECT_TRUE(window.find<QLabel>(QStringLiteral("topSitesEmpty"))->isVisible());
    saveScreenshot(window.host.get(), QStringLiteral("top-sites-empty"), skin());
    // Drops any refresh the page may have asked for by itself on opening, so the check below sees
    // just the one from the button.
    world.refreshes.clear();
    QTest::mouseClick(refresh, Qt::LeftButton);
    window.settle();
    EXPECT_EQ(world.refreshes, QList<bool>({true})) << "a forced refresh";
}

// The demo's sites as the service delivers them (logos as addresses relative to the service), read by the
// app against the fake service: each featured tile and each list row with a logo shows its picture once it
// has arrived through the image cache.
TEST_P(TopSitesLookTest, TheDeliveredLogosShowOnceTheirPicturesArrive)
{
    fake::FakeService service;
    fake::addMediaEndpoints(service);
    ASSERT_GT(service.start(), 0);
    // The base address has to be set before the delivered sites are read, since their logo
    // addresses are relative to the service.
    app::HostRegistry::instance().setBaseUrl(QString::fromStdString(service.baseUrl()));
    app::HostRegistry::instance().recomputeApiMode();
    QJsonArray delivered;
    // The service's own JSON type is turned into Qt's by writing each item as text and parsing it
    // again.
    for (const fake::Json &item : fake::demoTopSites())
        delivered.append(QJsonDocument::fromJson(QByteArray::fromStdString(fake::writeJson(item))).object());
    SitesWorld world;
    world.sites = app::topSiteCategories(delivered);
    // The registry is one instance for the whole process, so it is reset for the tests that
    // follow. The page is built only after that and works from the addresses already in
    // world.sites.
    app::HostRegistry::instance().reset();
    KitWindow window(QString::fromLatin1(GetParam().appId), [&] { return new TopSitesPage(false, world.deps()); });
    window.settle();
    // Compares widgets and data by position, so the sizes must match first. A failed assertion in
    // here leaves only this lambda; the test itself goes on.
    const auto expectLogos = [&](const QString &kind, const QString &category) {
        const QVariantList expected = world.sites.value(category).toList();
        const auto sites = window.host->findChildren<QWidget *>(kind);
        ASSERT_EQ(sites.size(), expected.size());
        for (qsizetype i = 0; i < sites.size(); ++i) {
            const QString logoAddress = expected.at(i).toMap().value(QStringLiteral("field_logo")).toString();
            SCOPED_TRACE(logoAddress.toStdString());
            auto *logo = sites.at(i)->findChild<app::AdPicture *>();
            // A site without a logo address is allowed to have no picture, so there is nothing to
            // wait for.
            if (logoAddress.isEmpty())
                continue;
            ASSERT_NE(logo, nullptr);
            // The picture comes over the local service and the image cache in real time, which the
            // manual clock does not move. The wait ends as soon as the image is there; 15 seconds
            // is only the bound for a failure.
            EXPECT_TRUE(QTest::qWaitFor([logo] { return !logo->image().isNull(); }, 15000)) << "the logo arrived";
            EXPECT_TRUE(logo->isVisible());
            // An image that has arrived could still sit in a widget without any area, so being
            // visible is not enough.
            EXPECT_FALSE(logo->size().isEmpty());
        }
    };
    expectLogos(QStringLiteral("topSiteTile"), QStringLiteral("featured"));
    window.settle();
    saveScreenshot(window.host.get(), QStringLiteral("top-sites-logos-featured"), skin());
    // The list rows exist only once their category is chosen, so the tab is clicked before the
    // second round of checks.
    for (auto *tab : window.host->findChildren<QPushButton *>(QStringLiteral("topSiteTab")))
        if (tab->property("category") == QStringLiteral("video"))
            QTest::mouseClick(tab, Qt::LeftButton);
    window.settle();
    expectLogos(QStringLiteral("topSiteListItem"), QStringLiteral("video"));
    window.settle();
    saveScreenshot(window.host.get(), QStringLiteral("top-sites-logos-list"), skin());
}

// Runs only the look tests once per skin; the tests of the countdown and the switches build the
// page without a kit window and run once.
INSTANTIATE_TEST_SUITE_P(Skins, TopSitesLookTest, ::testing::ValuesIn(kSkinCases), skinCaseName);

}  // namespace
}  // namespace mirrow::test
