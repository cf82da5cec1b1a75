// The notice bar and its marquee, the pinned footer ad and the skin sections of the home and top-sites
// pages, with the configuration flags that hide them.
#include "kit_fixture.h"

#include <QJsonObject>
#include <QLabel>
#include <QVBoxLayout>

#include "core/config/remote_config.h"
#include "home_test_support.h"
#include "support/case_names.h"
#include "ui/home/views/anchored_footer_ad.h"
#include "ui/home/views/home_notice_bar.h"
#include "ui/home/views/home_sections.h"
#include "ui/home/views/home_views.h"
#include "ui/shell/widgets/notice_marquee.h"
#include "platform/platform_registry.h"
#include "platform/url_launcher.h"
#include "ui/shell/widgets/kit_helpers.h"

namespace mirrow::test {
namespace {

// Records what it was asked to open; opens nothing.
class RecordingLauncher final : public platform::UrlLauncher {
public:
    // Says yes to whatever address it is given, so code that asks before it launches goes on to
    // launch().
    QCoro::Task<bool> canLaunch(const QUrl &) override { co_return true; }
    QCoro::Task<bool> launch(const QUrl &url) override
    {
        // The address is kept before the task completes, so a test can wait for the list to fill
        // without holding the task itself.
        launched.append(url);
        co_return true;
    }
    QList<QUrl> launched;
};

// The name serves both as the shown text and as the object name. The section tests read the object
// name back to tell which views a section took and in what order.
QWidget *namedLabel(const char *name, QWidget *parent)
{
    auto *view = app::plainLabel(QString::fromLatin1(name), parent);
    view->setObjectName(QString::fromLatin1(name));
    return view;
}

// Every view the home screen takes from other parts, as a label named after it; the ad view is titled with
// its item. With `makesAds` off it makes no ad view.
class LabelViews final : public app::HomeCards, public app::HeaderWebViews, public app::PlacementAdViews {
public:
    QWidget *planStatusCard(QWidget *parent) override { return namedLabel("planStatusCard", parent); }
    QWidget *checkInCard(QWidget *parent) override { return namedLabel("checkInCard", parent); }
    QWidget *shareHomeCard(QWidget *parent) override { return namedLabel("shareHomeCard", parent); }
    QWidget *webSearchBar(QWidget *parent) override { return namedLabel("webSearchBar", parent); }
    QWidget *bookmarksSection(QWidget *parent) override { return namedLabel("bookmarksSection", parent); }
    // The callback is left unused. A null result is a regular answer here, and the footer has to
    // cope with it.
    QWidget *adView(const QJsonObject &item, std::function<void()>, QWidget *parent) override
    {
        if (!makesAds)
            return nullptr;
        auto *view = app::plainLabel(item.value(QStringLiteral("title")).toString(), parent);
        view->setObjectName(QStringLiteral("adView"));
        // Far taller than the 75 px the footer allows on a 500 px screen, so the height test has
        // something to cut.
        view->setMinimumHeight(300);
        return view;
    }
    // The object is shared by the whole test program, so a test that turns this off would affect
    // the next one; SetUp() turns it on again.
    bool makesAds = true;
};

// Built on the first call and kept until the program ends, so references to it stay valid for as
// long as a widget under test lives.
LabelViews &labelViews()
{
    static LabelViews views;
    return views;
}

// The same object is passed three times, which works because it derives from the three view
// interfaces.
app::HomeViews labelHomeViews() { return {labelViews(), labelViews(), labelViews()}; }

// The remote configuration, the current skin and the shared LabelViews object outlive a single
// test. The fixture resets the configuration on both sides of a test, so neither an earlier
// suite's values nor this test's own ones leak.
class HomeSectionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app::RemoteConfig::instance().reset();
        labelViews().makesAds = true;
    }
    void TearDown() override
    {
        app::RemoteConfig::instance().reset();
        app::setCurrentSkin(nullptr);
    }
};

TEST_F(HomeSectionsTest, TheMarqueeScrollsOnlyAVisibleTextWiderThanItself)
{
    QWidget window;
    window.resize(300, 60);
    auto *layout = new QVBoxLayout(&window);
    auto *marquee = new app::NoticeMarquee(QStringLiteral("Short"));
    layout->addWidget(marquee);
    window.show();
    // Lets the pending show and layout events run, so the marquee has its real width before it is
    // asked whether the text fits.
    QApplication::processEvents();
    EXPECT_FALSE(marquee->isScrolling()) << "a text that fits stands still";
    // Counts running animations and active timers under the window, so a marquee that reports
    // standing still but keeps a timer ticking fails here.
    EXPECT_EQ(runningClocks(&window), 0);

    marquee->setText(QStringLiteral("Maintenance tonight from 22:00 to 23:00: connections may drop for a few minutes."));
    ASSERT_TRUE(marquee->isScrolling());
    // A moving offset shows that the text really travels; isScrolling() alone would only report a
    // state.
    ASSERT_TRUE(spinUntil([&] { return marquee->offset() > 5; })) << "the text moves to the left";

    // No events are spun between hiding, showing and the checks, so the marquee has to stop and
    // start within the hide and show calls themselves.
    window.hide();
    EXPECT_FALSE(marquee->isScrolling()) << "nobody sees a hidden bar";
    EXPECT_EQ(runningClocks(&window), 0);
    window.show();
    EXPECT_TRUE(marquee->isScrolling());

    // The new width reaches the marquee through the layout, hence the wait. Stopping must also put
    // the text back at offset 0, or it would stand still half scrolled out.
    window.resize(2000, 60);
    ASSERT_TRUE(spinUntil([&] { return !marquee->isScrolling(); })) << "a bar grown wider than the text stops";
    EXPECT_EQ(marquee->offset(), 0);
}

TEST_F(HomeSectionsTest, TheNoticeBarFollowsTheConfigurationAndOpensItsLink)
{
    EXPECT_EQ(app::homeNoticeBar(), nullptr) << "absent";
    // A key that is present with an empty text counts the same as a missing key: no bar is made.
    app::RemoteConfig::instance().replace({{"home_notice_bar", QString()}});
    EXPECT_EQ(app::homeNoticeBar(), nullptr) << "empty";

    auto launcher = std::make_shared<RecordingLauncher>();
    // The test keeps its own shared pointer, so it can read the recorded addresses after the bar
    // has reached the launcher through the registry.
    platform::registry().provide<platform::UrlLauncher>(launcher);
    app::RemoteConfig::instance().replace({{"home_notice_bar", QStringLiteral("Double points this weekend!")},
                                           {"home_notice_bar_link", QStringLiteral("https://example.com/points")}});
    std::unique_ptr<QWidget> bar(app::homeNoticeBar());
    ASSERT_TRUE(bar);
    bar->resize(400, app::HomeNoticeBar::kHeightPx);
    bar->show();
    // The number is written out on purpose: the bar was resized to kHeightPx, so comparing with
    // the constant again would pass for whatever value it had.
    EXPECT_EQ(bar->height(), 42);
    QTest::mouseClick(bar.get(), Qt::LeftButton);
    // The launch is a task and may run after the click returns, so the test waits for the first
    // address. The size check then shows that one click opened one link.
    EXPECT_TRUE(spinUntil([&] { return !launcher->launched.isEmpty(); }));
    ASSERT_EQ(launcher->launched.size(), 1);
    EXPECT_EQ(launcher->launched.front().toString(), QStringLiteral("https://example.com/points"));
    // The registry is shared by the program, so the launcher is taken out again before the next
    // test.
    platform::registry().remove<platform::UrlLauncher>();
}

TEST_F(HomeSectionsTest, AnchoredAdHeightIsAShareOfTheScreenUpTo90)
{
    struct Case {
        std::optional<int> screen;
        int height;
    };
    // 500 gives 75, which is 15 percent. The same share of 720 would be 108 and of 1080 would be
    // 162, so both stop at 90. An unknown screen height gets the full 90.
    const Case cases[] = {{500, 75}, {720, 90}, {1080, 90}, {std::nullopt, 90}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screen.value_or(-1));
        EXPECT_EQ(app::anchoredAdMaxHeight(c.screen), c.height);
    }

    // The behaviour value holds two words, "anchor,close", and the item still counts as anchored,
    // so the value can't be compared as a whole.
    const QJsonObject anchored{{"field_behavior", "anchor,close"}, {"title", "Pinned"}};
    const QJsonObject inPlace{{"field_behavior", "inline"}, {"title", "Inline"}};
    EXPECT_EQ(app::anchoredFooterAd(labelViews(), std::nullopt, 500, {}), nullptr);
    EXPECT_EQ(app::anchoredFooterAd(labelViews(), inPlace, 500, {}), nullptr) << "an item that is not anchored";

    std::unique_ptr<QWidget> ad(app::anchoredFooterAd(labelViews(), anchored, 500, {}));
    ASSERT_TRUE(ad);
    EXPECT_EQ(ad->objectName(), QStringLiteral("anchoredAdKey"));
    // The widget is asked for 400 px and the view inside wants at least 300, yet the limit of 75
    // for a 500 px screen must win over both.
    ad->resize(400, 400);
    ad->show();
    QApplication::processEvents();
    EXPECT_LE(ad->height(), 75) << "a tall ad is cut to the pinned height";

    // Without an ad view the result must be null and not an empty frame, which would hold room at
    // the foot of the page.
    labelViews().makesAds = false;
    EXPECT_EQ(app::anchoredFooterAd(labelViews(), anchored, 500, {}), nullptr) << "no ad view made";
}

// These wrappers give the four builders one signature, so the table below can hold them as plain
// function pointers. The home headers take the full set of views, the top-sites headers a single
// one.
QWidget *aliasHome(QWidget *parent) { return app::aliasHomeHeader(labelHomeViews(), parent); }
QWidget *productHome(QWidget *parent) { return app::productHomeHeader(labelHomeViews(), parent); }
QWidget *productTopSites(QWidget *parent) { return app::productTopSitesHeader(labelViews(), parent); }
QWidget *aliasTopSites(QWidget *parent) { return app::aliasTopSitesHeader(labelViews(), parent); }

struct SectionCase {
    const char *name;
    QWidget *(*section)(QWidget *);
    // Replaces the whole configuration, so an empty value means that no flag is set.
    app::RemoteConfig::Values config;
    // The factory views the section shows, top to bottom.
    QStringList shown;
};

// The rows spell "off" in several ways ("off", "false", "0", "no"), and each must hide its view.
// With the flag absent the search bar shows, as in the first row, and so do the product's
// bookmarks.
const SectionCase kSectionCases[] = {
    {"alias_home_search_absent_flag", aliasHome, {}, {"webSearchBar"}},
    {"alias_home_search_off", aliasHome, {{"search_bar_status", QStringLiteral("off")}}, {}},
    {"product_home_no_notice", productHome, {}, {"planStatusCard", "checkInCard", "shareHomeCard"}},
    {"product_top_sites_both", productTopSites, {}, {"webSearchBar", "bookmarksSection"}},
    {"product_top_sites_no_search", productTopSites, {{"search_bar_status", QStringLiteral("false")}},
     {"bookmarksSection"}},
    {"product_top_sites_none",
     productTopSites,
     {{"search_bar_status", QStringLiteral("0")}, {"bookmark_section_status", QStringLiteral("no")}},
     {}},
    {"alias_top_sites_bookmarks", aliasTopSites, {{"bookmark_section_status", QStringLiteral("1")}},
     {"bookmarksSection"}},
    {"alias_top_sites_off", aliasTopSites, {{"bookmark_section_status", QStringLiteral("off")}}, {}},
};

class SkinSectionTest : public HomeSectionsTest, public ::testing::WithParamInterface<SectionCase> {};

TEST_P(SkinSectionTest, ShowsTheViewsItsFlagsAllow)
{
    const SectionCase &c = GetParam();
    app::RemoteConfig::instance().replace(c.config);
    std::unique_ptr<QWidget> section(c.section(nullptr));
    // A null pointer is required here; an empty widget would still be given a place and spacing in
    // the page's layout.
    if (c.shown.isEmpty()) {
        EXPECT_EQ(section, nullptr) << "an empty section takes no room";
        return;
    }
    ASSERT_TRUE(section);
    QStringList shown;
    // Every label under the section is collected, in the order the object tree holds them. A
    // missing view, an extra label or a swapped pair therefore fails the comparison.
    for (const QLabel *label : section->findChildren<QLabel *>())
        shown.append(label->objectName());
    EXPECT_EQ(shown, c.shown);
}

// GoogleTest builds the test's name from this, so the names in the table must be unique and made
// of letters, digits and underscores.
std::string sectionName(const ::testing::TestParamInfo<SectionCase> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Flags, SkinSectionTest, ::testing::ValuesIn(kSectionCases), sectionName);

TEST_F(HomeSectionsTest, TheCardRowSharesTheWidthAndEachSkinHasItsHeader)
{
    // The text is long so that it overflows the bar; the check that the marquee scrolls depends on
    // it.
    app::RemoteConfig::instance().replace(
        {{"home_notice_bar", QStringLiteral("Servers in Singapore are back. Enjoy faster connections all weekend!")}});
    for (const SkinCase &skin : kSkinCases) {
        SCOPED_TRACE(skin.skinName);
        KitWindow window(QString::fromLatin1(skin.appId), [] {
            auto *page = new QWidget;
            auto *layout = new QVBoxLayout(page);
            layout->setContentsMargins(0, 0, 0, 0);
            // Each of these builders may return null for a skin that lacks the section, so nothing
            // is added to the layout in that case.
            if (QWidget *header = app::homeHeader(labelHomeViews()))
                layout->addWidget(header);
            if (QWidget *cards = app::homeSideCards(labelViews()))
                layout->addWidget(cards);
            if (QWidget *top = app::topSitesHeader(labelViews()))
                layout->addWidget(top);
            // Takes the room that is left, so the sections keep their natural height at the top.
            layout->addStretch(1);
            return page;
        });
        window.settle();
        const bool alias = QLatin1String(skin.appId) == QLatin1String("vesk");
        EXPECT_EQ(window.find(QStringLiteral("productHomeHeader")) != nullptr, !alias);
        EXPECT_EQ(window.find(QStringLiteral("aliasHomeHeader")) != nullptr, alias);
        EXPECT_EQ(window.find(QStringLiteral("homeSideCards")) != nullptr, alias);
        EXPECT_EQ(window.find(QStringLiteral("homeNoticeBar")) != nullptr, !alias) << "the notice bar is the product's";
        if (!alias) {
            auto *plan = window.find(QStringLiteral("planStatusCard"));
            auto *share = window.find(QStringLiteral("shareHomeCard"));
            ASSERT_TRUE(plan && share);
            // The row's width need not divide evenly among the cards, so a difference of up to 2
            // px is rounding.
            EXPECT_NEAR(plan->width(), share->width(), 2) << "equal shares of the row";
            EXPECT_TRUE(window.find<app::NoticeMarquee>(QStringLiteral("noticeMarquee"))->isScrolling());
        }
        saveScreenshot(window.host.get(), QStringLiteral("home-sections"), QString::fromLatin1(skin.skinName));
    }
}

// A card whose value grows ("0:00:00" to "26312+ days", or its other side) moves nothing: the product's row
// keeps its equal shares, and the alias skin's connect control stays centred over the full width.
TEST_F(HomeSectionsTest, ACardsLongerTextMovesNeitherTheCardsNorTheConnectControl)
{
    for (const SkinCase &skin : kSkinCases) {
        SCOPED_TRACE(skin.skinName);
        // Set by the page builder through the reference it captures. The page owns the widget, so
        // the pointer holds only while this round's window lives.
        QWidget *control = nullptr;
        KitWindow window(QString::fromLatin1(skin.appId), [&control] {
            auto *page = new QWidget;
            auto *layout = new QVBoxLayout(page);
            layout->setContentsMargins(0, 0, 0, 0);
            if (QWidget *header = app::homeHeader(labelHomeViews()))
                layout->addWidget(header);
            control = new QWidget;
            control->setObjectName(QStringLiteral("connectControl"));
            control->setFixedSize(200, 200);
            // When there is an area, it has taken the control in. On null the control still has no
            // place, so the page centres it by itself.
            if (QWidget *area = app::connectAreaWithSideCards(labelViews(), control))
                layout->addWidget(area);
            else
                layout->addWidget(control, 0, Qt::AlignHCenter);
            layout->addStretch(1);
            return page;
        });
        window.settle();
        auto *plan = window.find<QLabel>(QStringLiteral("planStatusCard"));
        auto *share = window.find(QStringLiteral("shareHomeCard"));
        ASSERT_TRUE(plan && share && control);
        // Mapped to the window's coordinates, because the control may sit at a different depth in
        // each skin.
        const auto controlCentre = [&] { return control->mapTo(window.host.get(), control->rect().center()).x(); };
        EXPECT_NEAR(controlCentre(), window.host->width() / 2, 2) << "the control stands in the middle";
        // The middle is checked with 2 px of slack, but before and after are compared exactly:
        // even one pixel is a visible jump.
        const int before = controlCentre();
        const int planWidth = plan->width();
        plan->setText(QStringLiteral("Time left 26312+ days of unlimited data"));
        window.settle();
        EXPECT_EQ(controlCentre(), before) << "the connect control did not move";
        const bool alias = QLatin1String(skin.appId) == QLatin1String("vesk");
        // Only the product's cards are held to their width. In the alias skin they may change size
        // as long as the control stays put.
        if (!alias) {
            EXPECT_EQ(plan->width(), planWidth) << "the card kept its share";
            EXPECT_NEAR(plan->width(), share->width(), 2);
        }
        saveScreenshot(window.host.get(), QStringLiteral("home-cards-long-text"), QString::fromLatin1(skin.skinName));
    }
}

}  // namespace
}  // namespace mirrow::test
