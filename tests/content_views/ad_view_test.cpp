// The ad view on a clock the test moves: a banner's periods, a dialog's countdown and auto-dismiss, the
// tap guard, new entries from the host, the placement's showing count given back exactly once, and the
// number of open ad dialogs; with screenshots of the dialog styles, banners and close-button faces.
#include "ad_fixture.h"
#include "kit_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "fake_media.h"
#include "fake_service.h"
#include "api/content/network_image_cache.h"
#include "ui/shell/widgets/html_content_view.h"
#include "ui/shell/widgets/kit_helpers.h"

namespace mirrow::test {
namespace {

using app::AdOverlay;
using app::AdView;
using app::ContentPlacements;
using app::PlacementPick;
using namespace std::chrono_literals;

const QString kRegion = QStringLiteral("home_footer");

// The guarded pointers turn null when the widgets are deleted, so a test can ask about a dialog
// that has already closed.
struct Dialog {
    QPointer<AdOverlay> overlay;
    QPointer<AdView> view;
};

// Passing the overlay makes the view a dialog, whereas banners pass nullptr. The overlay is also
// the view's parent and so deletes it. Events are processed once before returning, so that work
// posted while opening is done when the test starts looking.
Dialog openDialog(QWidget *host, AdWorld &world, const QJsonObject &item, const QString &region = QStringLiteral("launch"))
{
    auto *overlay = new AdOverlay(host);
    auto *view = new AdView(PlacementPick{region, item}, overlay, {}, world.deps(), overlay);
    overlay->insert(view);
    QCoreApplication::processEvents();
    return {overlay, view};
}

// Whether the dialog is still up once removals have been carried out.
bool stillOpen(const Dialog &dialog)
{
    // Closing may only schedule the deletion, so it is carried out here first. A call can
    // therefore destroy the dialog's widgets, and raw pointers such as the close button may be
    // used afterwards only if the answer was true.
    dropDeferred();
    return dialog.overlay && dialog.overlay->isVisible();
}

TEST(AdViewTest, ABannerIsHandedBackAfterItsPeriodsAndGivesItsCountBackOnce)
{
    struct Case {
        const char *name;
        std::optional<QString> multiplier;
        int displayTime;
        std::chrono::seconds shownFor;
    };
    // The shown time is the multiplier in seconds times the display time, with 60 as the default
    // multiplier and 1 as the least value of each factor: 5 times 3 gives 15 s, and 0 with 0 gives
    // 1 s.
    const Case cases[] = {
        {"the default period, display time 0 counts as 1", std::nullopt, 0, 60s},
        {"a multiplier of 0 makes the period 1 s", QStringLiteral("0"), 0, 1s},
        {"an unreadable multiplier is the default", QStringLiteral("soon"), 0, 60s},
        {"three periods of 5 s", QStringLiteral("5"), 3, 15s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case clears the placement counts, so it has to come before the
        // extra count is added below.
        AdWorld world;
        if (c.multiplier)
            world.config.insert(QStringLiteral("ads_banner_time_multiplier"), *c.multiplier);
        // Another view of the same place is up too: a count given back twice would take its count away.
        ContentPlacements::placementShown(kRegion);
        int handedBack = 0;
        auto view = std::make_unique<AdView>(PlacementPick{kRegion, adItem("Go VIP", "text", c.displayTime)}, nullptr,
                                             [&] { ++handedBack; }, world.deps());
        view->resize(400, 100);
        view->show();
        // One count from the call above and one taken by this view.
        EXPECT_EQ(ContentPlacements::shownCount(kRegion), 2);
        // Stopping one second short and then adding the last second pins the end from both sides:
        // an early hand-back fails here, a late one after the next step.
        world.clock->advance(c.shownFor - 1s);
        EXPECT_EQ(handedBack, 0);
        EXPECT_FALSE(view->state().released);
        world.clock->advance(1s);
        EXPECT_EQ(handedBack, 1);
        EXPECT_TRUE(view->state().released);
        // Only the view's own count has gone back; the other view's remains.
        EXPECT_EQ(ContentPlacements::shownCount(kRegion), 1);
        EXPECT_EQ(world.clock->running(), 0) << "the countdown stopped";
        // Destruction is the second place where a count could be returned. If it were, the result
        // would be 0 instead of 1.
        view.reset();
        EXPECT_EQ(ContentPlacements::shownCount(kRegion), 1) << "disposal after the countdown gives nothing back again";
    }
}

TEST(AdViewTest, ADialogCountsDownAndIgnoresCloseAndBackUntilItEnds)
{
    AdWorld world;
    QWidget host;
    host.resize(420, 720);
    host.show();
    const Dialog dialog = openDialog(&host, world, adItem("Welcome offer", "text", 5));
    ASSERT_TRUE(dialog.view && dialog.view->closeButton());
    QPushButton *close = dialog.view->closeButton();
    // The number of open dialogs is kept by the class, not by an instance, so a dialog left behind
    // by one test would show up in the next.
    EXPECT_EQ(AdView::openAdDialogCount(), 1);
    // The number is read before each advance: 5 at the start, 1 during the last second. In every
    // round a click, Escape and Back are tried, and the dialog has to survive all three.
    for (int left = 5; left >= 1; --left) {
        SCOPED_TRACE(left);
        EXPECT_TRUE(close->text().contains(QString::number(left))) << close->text().toStdString();
        EXPECT_TRUE(close->icon().isNull()) << "no close icon while it counts";
        QTest::mouseClick(close, Qt::LeftButton);
        QTest::keyClick(close, Qt::Key_Escape);
        QTest::keyClick(close, Qt::Key_Back);
        // An assertion, because the next round uses the close button again and its pointer would
        // dangle if the dialog had gone.
        ASSERT_TRUE(stillOpen(dialog));
        world.clock->advance(1s);
    }
    EXPECT_TRUE(close->text().isEmpty());
    EXPECT_FALSE(close->icon().isNull()) << "the close icon once the countdown ended";
    // The fifteen ignored attempts must not have been logged as dismissals either.
    EXPECT_TRUE(world.named(QStringLiteral("ad_dismiss")).empty());
    QTest::keyClick(close, Qt::Key_Escape);
    EXPECT_FALSE(stillOpen(dialog));
    ASSERT_EQ(world.named(QStringLiteral("ad_dismiss")).size(), 1u);
    // The duration is what was left of an auto-dismiss; this item has none, so it is 0.
    EXPECT_EQ(world.named(QStringLiteral("ad_dismiss")).front().params.value(QStringLiteral("duration")).toInt(), 0);
    EXPECT_EQ(AdView::openAdDialogCount(), 0);
    EXPECT_EQ(ContentPlacements::shownCount(QStringLiteral("launch")), 0);
}

// The close button's seconds change on the whole seconds of their end, each once: the display countdown's,
// and the auto-dismiss's until the dialog closes itself.
TEST(AdViewTest, TheCloseButtonShowsEachSecondOnce)
{
    // Both cases last three seconds, so one loop can measure the two kinds of seconds in the same
    // way.
    const struct {
        const char *name;
        int displayTime;
        int autoDismiss;
    } kCases[] = {{"display countdown", 3, 0}, {"auto-dismiss", 0, 3}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        AdWorld world;
        QWidget host;
        host.resize(420, 720);
        host.show();
        const Dialog dialog = openDialog(&host, world, adItem("Welcome offer", "text", c.displayTime, c.autoDismiss));
        ASSERT_TRUE(dialog.view && dialog.view->closeButton());
        QPushButton *close = dialog.view->closeButton();
        // Each face with the milliseconds since the dialog opened.
        QList<QPair<QString, qint64>> faces{{close->text(), 0}};
        // Steps of 10 ms are fine enough to catch a number that changes early or twice, and 3500
        // ms leaves room to see that nothing follows the end.
        for (qint64 ms = 10; ms <= 3500 && stillOpen(dialog); ms += 10) {
            world.clock->advance(std::chrono::milliseconds(10));
            // Checked again because the step just made may have closed the dialog, and with it
            // deleted the button whose text is read next.
            if (stillOpen(dialog) && close->text() != faces.last().first)
                faces.append({close->text(), ms});
        }
        // The display countdown shows 3, 2, 1 and then an empty text at 0, 1000, 2000 and 3000 ms.
        // The auto-dismiss has no fourth face, as the dialog is gone when its last second ends.
        ASSERT_EQ(faces.size(), c.autoDismiss ? 3 : 4) << "one face a second";
        for (int i = 0; i < faces.size(); ++i) {
            EXPECT_EQ(faces[i].second, i * 1000) << "on the whole seconds of the end";
            if (i < 3) {
                EXPECT_TRUE(faces[i].first.contains(QString::number(3 - i))) << faces[i].first.toStdString();
            }
        }
        if (c.autoDismiss) {
            EXPECT_FALSE(stillOpen(dialog)) << "it closed itself";
            // The loop stops at the step that closed the dialog, so the clock still reads the
            // moment of closing.
            EXPECT_EQ(world.clock->nowMs(), 3000) << "at the end of its three seconds";
        } else {
            EXPECT_TRUE(faces.last().first.isEmpty());
            EXPECT_TRUE(stillOpen(dialog)) << "the display countdown only lets the close button work";
        }
    }
}

TEST(AdViewTest, AutoDismissCloseLogsTheSecondsItStillHad)
{
    // An unset closedByHandAt means the dialog is left to close itself; gone is the moment by
    // which it has closed in either case.
    struct Case {
        const char *name;
        int displayTime;
        std::optional<std::chrono::seconds> closedByHandAt;
        int duration;
        std::chrono::seconds gone;
    };
    // The logged duration is the rest of the auto-dismiss time: closed by hand at 4 s out of 10 it
    // is 6, run to the end it is 0. The first row shows that a countdown of 30 s does not hold
    // back an auto-dismiss of 10 s.
    const Case cases[] = {
        {"closes itself after 10 s although its countdown is longer", 30, std::nullopt, 0, 10s},
        {"closed by hand after 4 s", 0, 4s, 6, 4s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AdWorld world;
        QWidget host;
        host.resize(420, 720);
        host.show();
        const Dialog dialog = openDialog(&host, world, adItem("Welcome back", "text", c.displayTime, 10));
        QPushButton *close = dialog.view->closeButton();
        // When both times are set the button shows the auto-dismiss seconds, so 10 is expected in
        // the first case too, not 30.
        EXPECT_TRUE(close->text().contains(QStringLiteral("10")));
        EXPECT_EQ(close->icon().isNull(), c.displayTime > 0) << "the close icon follows the seconds only without a countdown";
        // At 9 s or 3 s, one second before the expected end, the dialog must still be there.
        world.clock->advance(c.gone - 1s);
        EXPECT_TRUE(stillOpen(dialog));
        if (c.closedByHandAt) {
            world.clock->advance(1s);
            // The click works at once since this case has no display countdown guarding the
            // button.
            QTest::mouseClick(close, Qt::LeftButton);
        } else {
            world.clock->advance(1s);
        }
        EXPECT_FALSE(stillOpen(dialog));
        const auto dismissed = world.named(QStringLiteral("ad_dismiss"));
        // Exactly one event, whichever way the dialog closed; it also makes the front() calls
        // below valid.
        ASSERT_EQ(dismissed.size(), 1u);
        EXPECT_EQ(dismissed.front().params.value(QStringLiteral("duration")).toInt(), c.duration);
        EXPECT_EQ(dismissed.front().params.value(QStringLiteral("title")).toString(), QStringLiteral("Welcome back"));
        // No timer may stay behind that would later tick for a closed dialog.
        EXPECT_EQ(world.clock->running(), 0);
    }
}

TEST(AdViewTest, TapsInTheFirst300msAreIgnoredAndEveryLaterTapOpensTheLinkOnce)
{
    struct Case {
        const char *name;
        std::chrono::milliseconds at;
        bool withLink;
        int links;
        int clicks;
    };
    // The limit itself is already open: 299 ms is ignored and 300 ms counts. The last row
    // separates the two effects of a tap, as a missing link prevents the opening but not the
    // logged click.
    const Case cases[] = {
        {"a stray touch at 100 ms", 100ms, true, 0, 0},
        {"at 299 ms", 299ms, true, 0, 0},
        {"at 300 ms", 300ms, true, 1, 1},
        {"without a link only the click is logged", 400ms, false, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AdWorld world;
        // A display time of 1 gives the banner 60 s, so it is still running at the latest tap.
        QJsonObject item = adItem("Go VIP", "text", 1);
        if (!c.withLink)
            item.remove(QStringLiteral("field_link"));
        // Declared after the world and therefore destroyed before it, as the callbacks require.
        AdView view(PlacementPick{kRegion, item}, nullptr, {}, world.deps());
        view.resize(400, 100);
        view.show();
        world.clock->advance(c.at);
        // Taps are handled by this inner frame, so the click is sent there and not to the view
        // around it.
        auto *frame = view.findChild<QWidget *>(QStringLiteral("adFrame"));
        ASSERT_NE(frame, nullptr);
        QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(20, 20));
        // An assertion, since front() on an empty list is undefined.
        ASSERT_EQ(int(world.links.size()), c.links);
        EXPECT_EQ(int(world.named(QStringLiteral("ad_click_custom")).size()), c.clicks);
        if (c.links) {
            EXPECT_EQ(world.links.front().first, QStringLiteral("https://127.0.0.1:9/offer"));
            EXPECT_EQ(world.links.front().second.value(QStringLiteral("region")).toString(), kRegion);
            EXPECT_EQ(world.links.front().second.value(QStringLiteral("title")).toString(), QStringLiteral("Go VIP"));
        }
    }
}

TEST(AdViewTest, ANewEntryFromTheHostTakesThePlaceOnlyWhenItDiffers)
{
    AdWorld world;
    AdView view(PlacementPick{kRegion, adItem("Go VIP", "text", 2)}, nullptr, {}, world.deps());
    view.resize(400, 100);
    view.show();
    // The baseline for the steps below: showing an entry reports its title once.
    ASSERT_EQ(world.named(QStringLiteral("ad_display")).size(), 1u);

    // Equal while the countdown runs: nothing happens.
    view.updateAdView(PlacementPick{kRegion, adItem("Go VIP", "text", 2)});
    EXPECT_EQ(ContentPlacements::shownCount(kRegion), 1);
    // The first entry moved the rotation to 1 when it was shown; an equal one must not use up
    // another turn.
    EXPECT_EQ(ContentPlacements::rotationCounter(kRegion), 1);
    EXPECT_EQ(world.named(QStringLiteral("ad_display")).size(), 1u);

    // Same title, other text: the entry is taken and counted, but its title was reported already.
    QJsonObject reworded = adItem("Go VIP", "text", 2);
    reworded.insert(QStringLiteral("body"), QStringLiteral("<p>Reworded</p>"));
    view.updateAdView(PlacementPick{kRegion, reworded});
    // Still 1, because replacing an entry within the same placement must leave the count balanced,
    // while the rotation moves on by one.
    EXPECT_EQ(ContentPlacements::shownCount(kRegion), 1);
    EXPECT_EQ(ContentPlacements::rotationCounter(kRegion), 2);
    EXPECT_EQ(world.named(QStringLiteral("ad_display")).size(), 1u);
    EXPECT_TRUE(view.findChild<app::HtmlContentView *>()->toPlainText().contains(QStringLiteral("Reworded")));

    // Another place and title: the old place's count goes back, the new one's is taken, its title reported.
    const QString other = QStringLiteral("top_sites");
    view.updateAdView(PlacementPick{other, adItem("Summer offer", "text", 1)});
    EXPECT_EQ(ContentPlacements::shownCount(kRegion), 0);
    EXPECT_EQ(ContentPlacements::shownCount(other), 1);
    ASSERT_EQ(world.named(QStringLiteral("ad_display")).size(), 2u);
    EXPECT_EQ(world.named(QStringLiteral("ad_display")).back().params.value(QStringLiteral("region")).toString(), other);

    // Once its countdown ended an equal entry starts it again.
    world.clock->advance(60s);
    // The clock moved by exactly one period of the new entry, 60 s times a display time of 1,
    // which released it and gave its count back.
    EXPECT_TRUE(view.state().released);
    view.updateAdView(PlacementPick{other, adItem("Summer offer", "text", 1)});
    EXPECT_FALSE(view.state().released);
    // The restarted countdown has taken the count again, so it is 1 and not 0.
    EXPECT_EQ(ContentPlacements::shownCount(other), 1);
    EXPECT_EQ(ContentPlacements::shownCount(kRegion), 0) << "the released entry gave nothing back again";
}

// A change of language ends the banner's hold on its placement but does not hide it. The notice
// alone is not enough: the view compares the language with the one it knew.
TEST(AdViewTest, ALanguageSwitchGivesABannersCountBackOnceAndKeepsItShown)
{
    AdWorld world;
    auto view = std::make_unique<AdView>(PlacementPick{kRegion, adItem("Go VIP", "text", 2)}, nullptr, [] {}, world.deps());
    view->resize(400, 100);
    view->show();
    emit world.locale.changed();
    EXPECT_FALSE(view->state().released) << "the same language";
    world.language = QStringLiteral("zh-hans");
    // Sent twice to cover a repeated notice after the release.
    emit world.locale.changed();
    emit world.locale.changed();
    EXPECT_TRUE(view->state().released);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(ContentPlacements::shownCount(kRegion), 0);
    // Hiding a placement at 0 changes nothing, so an extra return would go unseen. With this count
    // added, a second return by the destructor would turn the 1 into 0.
    ContentPlacements::placementShown(kRegion);
    view.reset();
    EXPECT_EQ(ContentPlacements::shownCount(kRegion), 1);
}

// The count must follow the dialogs one by one, 2, 1, 0, so that closing one does not make the
// other look closed.
TEST(AdViewTest, TwoDialogsHoldTheOpenCountAtTwoUntilBothAreGone)
{
    AdWorld world;
    QWidget host;
    host.resize(420, 720);
    host.show();
    const Dialog first = openDialog(&host, world, adItem("First", "text"), QStringLiteral("launch"));
    const Dialog second = openDialog(&host, world, adItem("Second", "text"), QStringLiteral("connect"));
    EXPECT_EQ(AdView::openAdDialogCount(), 2);
    // Without a display time the close button works immediately, so the clock need not move.
    QTest::keyClick(first.view->closeButton(), Qt::Key_Escape);
    dropDeferred();
    EXPECT_FALSE(first.overlay);
    EXPECT_EQ(AdView::openAdDialogCount(), 1);
    QTest::mouseClick(second.view->closeButton(), Qt::LeftButton);
    dropDeferred();
    EXPECT_EQ(AdView::openAdDialogCount(), 0);
    // The notice to the locale listeners comes through the event queue; without this call it might
    // not be counted yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(*world.localeNotices, 2) << "the screens beneath are redrawn after each dialog without a host";
}

// An image item whose picture address is empty has nothing to load and is shown by its body text
// instead.
TEST(AdViewTest, APictureItemWithoutAPictureShowsItsTextAndStaysText)
{
    AdWorld world;
    QJsonObject item = adItem("Go VIP", "image");
    item.insert(QStringLiteral("field_remote_media"), QString());
    AdView view(PlacementPick{kRegion, item}, nullptr, {}, world.deps());
    view.resize(400, 100);
    view.show();
    auto *text = view.findChild<app::HtmlContentView *>(QStringLiteral("adText"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("Go VIP")));
    // The view's own entry is changed to the text type, not just its appearance, so the item keeps
    // being treated as text.
    EXPECT_EQ(view.entry().second.value(QStringLiteral("field_type")).toString(), QStringLiteral("text"));
    EXPECT_EQ(view.findChild<QWidget *>(QStringLiteral("adPicture")), nullptr);
}

// ---- how ads look ---------------------------------------------------------------------------------

class AdLookTest : public ::testing::TestWithParam<SkinCase> {
protected:
    // The media addresses are registered before the service starts to answer. A failed assertion
    // here keeps the test body from running against a service that is not there.
    void SetUp() override
    {
        fake::addMediaEndpoints(service);
        ASSERT_GT(service.start(), 0);
    }
    QString media(const char *name) const
    {
        // A fresh address per run: the image cache keeps what it fetched.
        return QString::fromStdString(service.baseUrl()) + QStringLiteral("/media/%1.bmp?run=%2")
                                                               .arg(QLatin1String(name))
                                                               .arg(QDateTime::currentMSecsSinceEpoch());
    }
    // Pictures are fetched over a real connection, so this waits in real time, up to 15 s, and the
    // manual clock has no part in it. The spy sees only signals sent after its creation, so the
    // picture must not have arrived before the call.
    void waitForContent(AdView *view)
    {
        QSignalSpy changed(view, &AdView::contentChanged);
        EXPECT_TRUE(changed.wait(15000)) << "the picture arrived";
    }
    QString skin() const { return QString::fromLatin1(GetParam().skinName); }

    fake::FakeService service;
};

TEST_P(AdLookTest, TheThreeDialogStyles)
{
    // The last field is the number expected from the view's state: 0 for fullscreen, 1 for
    // standard, 2 for floating. A null picture means there is nothing to wait for.
    struct Case {
        const char *name;
        QJsonArray behaviour;
        const char *type;
        const char *picture;
        int style;
    };
    const Case cases[] = {
        {"ad-dialog-fullscreen", QJsonArray{"dialog_fullscreen", "cover"}, "image", "poster", 0},
        {"ad-dialog-standard", QJsonArray{}, "image_media", "square", 1},
        {"ad-dialog-float", QJsonArray{"dialog_float"}, "text", nullptr, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The world comes before the window, so the window and the views in it are destroyed
        // first.
        AdWorld world;
        KitWindow window(QString::fromLatin1(GetParam().appId), [] {
            auto *page = new QWidget;
            auto *layout = new QVBoxLayout(page);
            layout->addWidget(app::plainLabel(QStringLiteral("The page beneath the ad")));
            layout->addStretch(1);
            return page;
        }, true);
        QJsonObject item = adItem("Welcome offer", QString::fromLatin1(c.type), 3);
        item.insert(QStringLiteral("field_behavior"), c.behaviour);
        if (c.picture)
            item.insert(QStringLiteral("field_remote_media"), media(c.picture));
        // The dialog is put on the window's root, so its overlay lies over the whole page and not
        // just a part of it.
        const Dialog dialog = openDialog(app::rootNavigatorKey().currentContext(), world, item);
        ASSERT_TRUE(dialog.view);
        EXPECT_EQ(dialog.view->state().dialogStyle, c.style);
        if (c.picture)
            waitForContent(dialog.view);
        // The layout has to come to rest after the picture arrived, otherwise the geometry read
        // next could still be that of the empty ad.
        window.settle();
        // The view is a child of the overlay, so its geometry and the overlay's rect use the same
        // coordinates and can be compared directly.
        const QRect box = dialog.view->geometry();
        if (c.style == 0) {
            EXPECT_EQ(box, dialog.overlay->rect()) << "a fullscreen ad fills the window";
        } else {
            EXPECT_TRUE(dialog.overlay->rect().contains(box));
            EXPECT_LT(box.width(), dialog.overlay->width());
            EXPECT_GE(box.height(), app::AdView::kDialogTextMinHeight);
        }
        EXPECT_TRUE(dialog.view->closeButton()->isVisible());
        // The button's corner is first mapped to the overlay, as its own position is relative to
        // its direct parent.
        EXPECT_TRUE(box.contains(dialog.view->closeButton()->mapTo(dialog.overlay, QPoint(0, 0)))) << "the button sits on the ad";
        saveScreenshot(window.host.get(), QString::fromLatin1(c.name), skin());
        // Removed through the overlay because the display time of 3 s never runs down on the
        // unmoved clock, and a click on the button would be ignored.
        dialog.overlay->remove();
        dropDeferred();
    }
}

TEST_P(AdLookTest, PictureAndTextBannersAndTheCloseButtonFaces)
{
    AdWorld world;
    QJsonObject picture = adItem("Summer offer", "image", 1);
    picture.insert(QStringLiteral("field_remote_media"), media("banner"));
    // Filled in while the window builds its page. Being guarded, it shows by the assertion below
    // whether the banner exists.
    QPointer<AdView> pictureBanner;
    KitWindow window(QString::fromLatin1(GetParam().appId), [&] {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->addStretch(1);
        auto *text = new AdView(PlacementPick{kRegion, adItem("Go VIP", "text", 1)}, nullptr, [] {}, world.deps());
        text->setObjectName(QStringLiteral("textBanner"));
        layout->addWidget(text);
        pictureBanner = new AdView(PlacementPick{kRegion, picture}, nullptr, [] {}, world.deps());
        layout->addWidget(pictureBanner);
        return page;
    }, true);
    ASSERT_TRUE(pictureBanner);
    waitForContent(pictureBanner);
    window.settle();
    auto *text = window.find<AdView>(QStringLiteral("textBanner"));
    EXPECT_GT(text->height(), 16);
    // The expected shape is 640 by 160, a quarter of the width: a banner 400 wide has to be 100
    // high.
    EXPECT_EQ(pictureBanner->height(), pictureBanner->width() * 160 / 640) << "the picture whole, at the banner's width";
    EXPECT_TRUE(text->findChild<QLabel *>(QStringLiteral("adLabel"))->isVisible());
    saveScreenshot(window.host.get(), QStringLiteral("ad-banners"), skin());

    // The close button's faces: the countdown, the auto-dismiss seconds with the icon, the icon alone.
    struct Face {
        const char *name;
        int displayTime;
        int autoDismiss;
    };
    // A display time alone shows the countdown, an auto-dismiss alone shows its seconds beside the
    // icon, and with neither the icon stands by itself. The clock does not move, so each face
    // holds still for its screenshot.
    const Face faces[] = {{"ad-close-countdown", 4, 0}, {"ad-close-dismiss-seconds", 0, 7}, {"ad-close-icon", 0, 0}};
    for (const Face &f : faces) {
        SCOPED_TRACE(f.name);
        // All faces use the same window and world, so each dialog is removed and deleted before
        // the next one opens.
        const Dialog dialog = openDialog(app::rootNavigatorKey().currentContext(), world,
                                         adItem("Welcome offer", "text", f.displayTime, f.autoDismiss));
        window.settle();
        QPushButton *close = dialog.view->closeButton();
        EXPECT_GE(close->width(), 27);
        EXPECT_GE(close->height(), 27);
        // Escape and Back reach the dialog through the focused widget, so closing by keyboard
        // depends on this.
        EXPECT_TRUE(close->hasFocus()) << "the keyboard goes to the close button";
        saveScreenshot(window.host.get(), QString::fromLatin1(f.name), skin());
        dialog.overlay->remove();
        dropDeferred();
    }
}

// Runs each look test once per skin; the skin's name also goes to saveScreenshot along with the
// picture's name.
INSTANTIATE_TEST_SUITE_P(Skins, AdLookTest, ::testing::ValuesIn(kSkinCases), skinCaseName);

}  // namespace
}  // namespace mirrow::test
