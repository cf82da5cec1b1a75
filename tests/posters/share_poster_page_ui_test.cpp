// The share poster page as the running program shows it, opened from the referral page, against the fake
// service over a real socket: the referral poster with its code and link, texts kept on the device, the
// alternative link and caption without a code, and the saved picture.
#include "referral/referral_fixture.h"

#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>

#include "core/i18n/locale_model.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"
#include "poster_endpoints.h"
#include "poster_test_support.h"
#include "ui/posters/poster_share_actions.h"
#include "ui/posters/poster_text_editor.h"
#include "ui/posters/poster_view.h"
#include "ui/posters/share_poster_page.h"
#include "ui/referral/referral_page.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/message_bar.h"

namespace mirrow::test {
namespace {

// Adds the poster routes, a downloads folder and the scripted share dialog to the points pages'
// fixture. A test calls startPosters, opens the page by a click or a route, and then takes it from
// waitPoster.
class SharePosterTest : public PointsPagesTest, public ::testing::WithParamInterface<PointsSkin> {
protected:
    void SetUp() override
    {
        // The routes go in ahead of the base SetUp, because raw routes must be there before the
        // service starts.
        fake::addPosterEndpoints(service);
        PointsPagesTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(pictures.isValid());
        folders = std::make_shared<PosterFolders>(pictures.path());
    }

    void TearDown() override
    {
        // The installed callbacks hold a pointer to share, so they are replaced while the fixture
        // still exists.
        app::setPosterShareDesktop(app::standardPosterShareDesktop());
        PointsPagesTest::TearDown();
    }

    // Starts signed in with the fake service's poster configuration and `extra` over it.
    void startPosters(const app::RemoteConfig::Values &extra = {})
    {
        app::RemoteConfig::Values config;
        for (const auto &[key, value] : fake::posterConfigValues(service.baseUrl()))
            config.insert(QString::fromStdString(key), QString::fromStdString(value));
        config.insert("share_poster_link", "https://127.0.0.1/download");
        // insert overwrites a key that is already there, so extra wins over the service's values
        // and over the share_poster_link above.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            config.insert(it.key(), it.value());
        start(GetParam().appId, config);
        // This comes after start(), so that the test's folder and dialog are the last ones set.
        platform::registry().provide<platform::FolderPaths>(folders);
        app::setPosterShareDesktop(share.desktop());
    }

    app::SharePosterPage *waitPoster()
    {
        app::SharePosterPage *page = nullptr;
        // The page is looked up again on every turn, since it may not be there yet, and the
        // conditions run from left to right so that a missing page or poster is not dereferenced.
        // After a timeout page holds what the last turn found, possibly null, so callers assert
        // it.
        spinUntil([&] { return (page = topPage<app::SharePosterPage>()) && page->poster() && page->poster()->picturesSettled(); });
        settle();
        return page;
    }

    // Reads the store and not the page, so waiting on it shows that a text has reached the
    // preferences.
    std::optional<QString> stored(const char *key) const
    {
        return app::ServiceLocator::instance().get<app::PreferencesStore>()->prefsGetString(QString::fromLatin1(key));
    }

    void shot(const char *what) { screenshot(QStringLiteral("poster_%1").arg(what), GetParam().name); }

    DownloadsFolder pictures;
    std::shared_ptr<PosterFolders> folders;
    ScriptedShareDesktop share;
};

// Follows one poster from the referral page's button through editing to the saved file. The edits
// come before saving on purpose: the code in the file must still scan to the same link after the
// texts have changed.
TEST_P(SharePosterTest, TheReferralPagesPosterCarriesTheCodeAndLinkAndKeepsItsTextsHere)
{
    startPosters();
    open<app::ReferralPage>(QStringLiteral("share"));
    clickShown(QStringLiteral("shareButton"));
    app::SharePosterPage *page = waitPoster();
    ASSERT_TRUE(page);
    const app::PosterContent &poster = page->poster()->content();
    EXPECT_EQ(poster.kind, "share");
    EXPECT_EQ(poster.code, "1001");
    EXPECT_EQ(poster.qrData, "https://127.0.0.1/invite?u=1001");
    EXPECT_FALSE(poster.useAltQrLabel);
    EXPECT_EQ(page->poster()->look().qrCaption, app::translate("share_poster_qr_label"));
    EXPECT_EQ(page->poster()->backgroundSource(), QString::fromStdString(service.baseUrl() + "/poster-media/share_bg.bmp"));
    EXPECT_NE(page->poster()->logoSource(), QString()) << "an empty logo address: the asset logo";
    EXPECT_FALSE(page->poster()->logoSource().startsWith("http"));
    EXPECT_EQ(page->poster()->look().textColor, QColor(Qt::white)) << "#RRGGBB is no colour: the default";
    ASSERT_TRUE(page->editor() && page->actions());
    EXPECT_FALSE(page->editor()->saveButton()) << "these texts are not sent anywhere";
    EXPECT_TRUE(page->actions()->linkSection() && page->actions()->codeSection());
    shot("share");

    // Clearing the message: the poster prints the default, the preference keeps the empty text.
    page->editor()->setExpanded(true);
    settle();
    click(page->editor()->messageClearButton());
    EXPECT_EQ(page->state().messageText(), QString());
    EXPECT_EQ(page->poster()->content().message, app::translate("share_poster_msg"));
    // A stored empty text equals QString(), whereas a key that was never written gives nullopt and
    // does not. The wait therefore ends on the cleared text and not on a missing key.
    EXPECT_TRUE(spinUntil([&] { return stored("share_poster_msg") == QString(); }));
    page->editor()->senderField()->setFocus();
    QTest::keyClicks(page->editor()->senderField(), "Bo");
    settle();
    // Compared with the page's state and not with "Bo", so the check holds whatever name the field
    // had before the typing.
    EXPECT_EQ(page->poster()->content().senderName, page->state().senderText());
    EXPECT_TRUE(spinUntil([&] { return stored("poster_sender_name") == page->state().senderText(); }));
    if (auto *area = page->findChild<QScrollArea *>())
        area->ensureWidgetVisible(page->editor()->messageField(), 0, 40);
    settle();
    shot("share_editor");

    page->saveImage();
    page->saveImage();
    EXPECT_EQ(QDir(pictures.path()).entryList(QDir::Files), QStringList{"mirrow_poster.png"}) << "saving twice overwrites";
    // Loaded back from the file, so the size and the scan are checked on the picture as written
    // and not on the widget.
    const QImage saved(pictures.filePath("mirrow_poster.png"));
    EXPECT_EQ(saved.size(), page->poster()->size());
    EXPECT_EQ(decodeQrIn(saved), "https://127.0.0.1/invite?u=1001");
    // Each save may put up a bar; the ones waiting for deletion go first, so that the last one
    // found is current.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<app::MessageBar *> bars = root->window()->findChildren<app::MessageBar *>();
    ASSERT_FALSE(bars.isEmpty());
    // Only the English wording is compared; in another language it is enough that a bar shows.
    if (app::LocaleModel::instance().language() == QLatin1String("en")) {
        EXPECT_EQ(bars.last()->text(), "Saved to Downloads/mirrow_poster.png") << "the folder and the file";
    }
    shot("share_saved");
}

// A guest has no code, so the QR code leads to share_poster_link under the alternative caption.
// The same run covers a background that cannot be loaded, set under share_poster_bg_url, the first
// key of the share poster's chain.
TEST_P(SharePosterTest, WithoutACodeThePosterAdvertisesTheAppUnderTheAlternativeCaption)
{
    startPosters({{"share_poster_bg_url", QString::fromStdString(service.baseUrl() + "/poster-media/gone.bmp")}});
    users()->setSession(std::nullopt);
    // Listeners hear of the lost session before the route opens, so the poster is built for a
    // guest.
    users()->notifyListeners();
    app::openRoute(QStringLiteral("sharePoster"), app::rootNavigatorKey().currentContext());
    app::SharePosterPage *page = waitPoster();
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->poster()->content().code);
    EXPECT_EQ(page->poster()->content().qrData, "https://127.0.0.1/download");
    EXPECT_TRUE(page->poster()->content().useAltQrLabel);
    EXPECT_EQ(page->poster()->look().qrCaption, app::translate("share_poster_qr_alt_label"));
    EXPECT_FALSE(page->poster()->backgroundSource().startsWith("http")) << "a background that fails: the theme's";
    // With neither a code nor a referral link to pass on, none of the three sections may exist.
    EXPECT_FALSE(page->actions()->codeSection() || page->actions()->linkSection() || page->actions()->emailSection());
    shot("share_alt");

    // Switching the language re-translates the caption while the poster shows.
    app::LocaleModel &locale = app::localeModelOf(root.get());
    const QString before = locale.language();
    // Taken before the switch: the new caption alone would not prove that the picture was composed
    // again.
    const quint64 drawn = page->poster()->compositions();
    locale.setLanguage(QStringLiteral("zh_hans"), root.get());
    settle();
    EXPECT_EQ(page->poster()->look().qrCaption, QString::fromUtf8("扫码下载应用"));
    EXPECT_GT(page->poster()->compositions(), drawn) << "drawn again in the new language";
    // The language is put back so that the change does not carry over into later cases.
    locale.setLanguage(before, root.get());
    settle();
}

INSTANTIATE_TEST_SUITE_P(Skins, SharePosterTest, ::testing::ValuesIn(kPointsSkins), pointsSkinName);

}  // namespace
}  // namespace mirrow::test
