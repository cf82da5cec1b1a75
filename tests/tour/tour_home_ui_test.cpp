// The tours in the real root view: the home screen asks for its tour once it is up, finishing it goes on to
// the nodes page, whose own tour then shows; resetting the tours brings them back.
#include "home/home_fixture.h"

#include <QPushButton>

#include "core/identity/app_identity.h"
#include "startup/notification_wiring.h"
#include "ui/shell/shell_services.h"
#include "ui/tour/product_tour.h"

namespace mirrow::test {
namespace {

class TourHomeTest : public HomeTest {
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        app::ProductTours::instance().reset();
        app::installTourWiring();
        app::tourServices().fetchPicture = [](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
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
        app::ProductTours::instance().setTours(app::AppIdentity::lang(), {{"home", {home}}, {"nodes", {nodes}}});
        app::ProductTours::instance().markReady();
    }
    void TearDown() override
    {
        root.reset();
        app::ProductTours::instance().reset();
        app::tourServices() = app::TourServices::defaults();
        app::shellServices() = app::ShellServices::defaults();
        HomeTest::TearDown();
    }
    app::TourOverlay *waitOverlay()
    {
        app::TourOverlay *overlay = nullptr;
        spinUntil([&] { return (overlay = app::shownTourOverlay()) != nullptr; }, std::chrono::seconds(15));
        return overlay;
    }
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
    EXPECT_EQ(app::loadSeenTours().value("home"), QStringList{"home-intro"});
    EXPECT_EQ(app::loadSeenTours().value("nodes"), QStringList{"nodes-intro"});

    // Resetting the tours (the help menu's "toursReset" removes the record) brings them back.
    EXPECT_FALSE(app::screenTourHasMedia("home"));
    runTask(preferences->removePreference("tours"));
    EXPECT_TRUE(app::screenTourHasMedia("home"));
}

}  // namespace
}  // namespace mirrow::test
