// The tours in the real root view: the home screen asks for its tour once it is up, finishing it goes on to
// the nodes page, whose own tour then shows; resetting the tours brings them back.
#include "home/home_fixture.h"

#include <QPushButton>

#include "core/identity/app_identity.h"
#include "core/router/navigator.h"
#include "startup/tour_wiring.h"
#include "ui/tour/product_tour.h"

namespace mirrow::test {
namespace {

// The app's tour pictures, except that none can be had.
class NoPictures final : public app::TourPictures {
public:
    explicit NoPictures(app::TourPictures &pictures) : m_pictures(pictures) {}
    void precache(const QString &url) override { m_pictures.precache(url); }
    QCoro::Task<std::optional<QByteArray>> fetchPicture(QString) override { co_return std::nullopt; }

private:
    app::TourPictures &m_pictures;
};

// The app's tours without their pictures; for the life of the process, as the tour presence keeps them.
app::TourDependencies toursWithoutPictures()
{
    static const app::TourDependencies tours = app::uiTourDependencies();
    static NoPictures none(tours.pictures);
    return app::TourDependencies{tours.install, tours.audience, tours.sources, none};
}

class TourHomeTest : public HomeTest {
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        app::ProductTours::instance().reset();
        app::installTourWiring(tours);
        // The home screen's tour as the composition root gives it.
        pages.tours = &tourRequests;
        app::TourDefinition home;
        home.nid = "home-intro";
        home.screens = {"home"};
        home.targets = {"free", "guest", "anonymous", "vip"};
        home.medias = {"home-1", "home-2"};
        home.nextStepPage = "nodes";
        app::TourDefinition nodes = home;
        nodes.nid = "nodes-intro";
        nodes.screens = {"nodes"};
        nodes.medias = {"nodes-1"};
        nodes.nextStepPage.clear();
        app::TourDefinition setting = nodes;
        setting.nid = "setting-intro";
        setting.screens = {"setting"};
        setting.medias = {"setting-1"};
        app::ProductTours::instance().setTours(app::AppIdentity::lang(),
                                               {{"home", {home}}, {"nodes", {nodes}}, {"setting", {setting}}});
        app::ProductTours::instance().markReady();
    }
    void TearDown() override
    {
        root.reset();
        app::ProductTours::instance().reset();
        HomeTest::TearDown();
    }
    // The pages' tours are the real ones.
    app::ShellDependencies rootShell() override { return app::ShellDependencies{shell, tourRequests, shell}; }
    app::TourOverlay *waitOverlay()
    {
        app::TourOverlay *overlay = nullptr;
        spinUntil([&] { return (overlay = app::shownTourOverlay()) != nullptr; }, std::chrono::seconds(15));
        return overlay;
    }
    // The screen of the tour that shows once things have settled; empty when none shows.
    QString settledTourScreen()
    {
        QTest::qWait(150);
        app::TourOverlay *overlay = app::shownTourOverlay();
        return overlay ? overlay->screen() : QString();
    }
    void skipShownTour()
    {
        app::TourOverlay *overlay = app::shownTourOverlay();
        ASSERT_NE(overlay, nullptr);
        QTest::keyClick(overlay->skipButton(), Qt::Key_Escape);
        ASSERT_TRUE(spinUntil([] { return app::shownTourOverlay() == nullptr; }));
    }
    void showOnTop(const char *name)
    {
        root->router()->pushNamed(QString::fromLatin1(name));
        ASSERT_TRUE(spinUntil([&] { return root->router()->currentState().name == QLatin1String(name); }));
    }
    void back(const char *name)
    {
        root->router()->pop();
        ASSERT_TRUE(spinUntil([&] { return root->router()->currentState().name == QLatin1String(name); }));
    }

    const app::TourDependencies tours = toursWithoutPictures();
    app::RootTourRequests tourRequests{tours};
};

TEST_F(TourHomeTest, TheHomeTourLeadsToTheNodesPageWhoseTourShowsThen)
{
    start();
    app::TourOverlay *overlay = waitOverlay();
    ASSERT_NE(overlay, nullptr) << "the home screen's tour";
    EXPECT_EQ(overlay->stepCount(), 2);
    EXPECT_EQ(overlay->parentWidget(), root->window()) << "over the whole window";
    saveScreenshot(root->window(), "tour_over_home");
    overlay->nextButton()->click();
    EXPECT_EQ(overlay->nextButton()->text(), app::translate("tours_next")) << "a next screen follows";
    overlay->nextButton()->click();

    ASSERT_TRUE(spinUntil([&] { return root->router()->currentState().name == QLatin1String("nodes"); }))
        << "finishing goes to the next-step screen";
    overlay = waitOverlay();
    ASSERT_NE(overlay, nullptr) << "the nodes page's own tour";
    EXPECT_EQ(overlay->stepCount(), 1);
    EXPECT_EQ(overlay->nextButton()->text(), app::translate("tours_close"));
    overlay->nextButton()->click();
    EXPECT_TRUE(spinUntil([] { return app::shownTourOverlay() == nullptr; }));
    EXPECT_EQ(app::loadSeenTours(tours).value("home"), QStringList{"home-intro"});
    EXPECT_EQ(app::loadSeenTours(tours).value("nodes"), QStringList{"nodes-intro"});

    // Resetting the tours (the help menu's "toursReset" removes the record) brings them back.
    EXPECT_FALSE(app::screenTourHasMedia(tours, "home"));
    runTask(preferences->removePreference("tours"));
    EXPECT_TRUE(app::screenTourHasMedia(tours, "home"));
}

// The settings page asks for its tour while it is built, before its route is on top: the tour shows once
// the page does, and again after the tours are reset and the page opens anew.
TEST_F(TourHomeTest, TheSettingsTourShowsOverTheSettingsPageAndAgainAfterAReset)
{
    start();
    ASSERT_NE(waitOverlay(), nullptr);
    skipShownTour();

    showOnTop("setting");
    ASSERT_NE(waitOverlay(), nullptr) << "the settings page's tour";
    EXPECT_EQ(app::shownTourOverlay()->screen(), "setting");
    saveScreenshot(root->window(), "tour_over_settings");
    app::shownTourOverlay()->nextButton()->click();
    EXPECT_TRUE(spinUntil([] { return app::shownTourOverlay() == nullptr; }));
    back("home");
    EXPECT_EQ(settledTourScreen(), "") << "both tours are seen";

    runTask(preferences->removePreference("tours"));
    EXPECT_EQ(settledTourScreen(), "") << "the reset itself shows nothing over a page that did not change";
    showOnTop("setting");
    EXPECT_EQ(settledTourScreen(), "setting") << "the settings tour comes back";
    skipShownTour();
    back("home");
    EXPECT_EQ(settledTourScreen(), "home") << "so does the home tour once home shows again";
}

// A tour shows only over its own page: another page pushed over it, or a popup laid over it, takes it away
// without recording it as seen, and it comes back when its page shows again. Skipped, it stays away.
TEST_F(TourHomeTest, ATourShowsOnlyOverThePageItBelongsTo)
{
    start();
    ASSERT_NE(waitOverlay(), nullptr);
    ASSERT_EQ(app::shownTourOverlay()->screen(), "home");

    showOnTop("about");
    EXPECT_EQ(settledTourScreen(), "") << "no home tour over another page";
    saveScreenshot(root->window(), "tour_gone_under_another_page");
    EXPECT_TRUE(app::loadSeenTours(tours).value("home").isEmpty()) << "taken away, not seen";
    back("home");
    EXPECT_EQ(settledTourScreen(), "home") << "back on home, its tour is back";

    auto *sheet = new QLabel(QStringLiteral("A sheet"));
    root->router()->showPopup(sheet);
    EXPECT_EQ(settledTourScreen(), "") << "a popup over home is not covered by the tour";
    EXPECT_TRUE(sheet->isVisible());
    root->router()->closePopup(sheet);
    EXPECT_EQ(settledTourScreen(), "home");

    skipShownTour();
    EXPECT_EQ(app::loadSeenTours(tours).value("home"), QStringList{"home-intro"});
    showOnTop("about");
    EXPECT_EQ(settledTourScreen(), "");
    back("home");
    EXPECT_EQ(settledTourScreen(), "") << "a skipped tour does not come back";
}

}  // namespace
}  // namespace mirrow::test
