// The backup address panel in the real root view, both skins: opened from the help menu and the contact
// tiles, its QR code read back by a scanner, and the card saved into the Pictures folder.
#include "account_manage/account_page_fixture.h"
#include "referral/referral_fixture.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include "core/analytics/analytics_service.h"
#include "core/config/remote_config.h"
#include "engine/platform/platform_registry.h"
#include "observability/observability_fakes.h"
#include "posters/poster_test_support.h"
#include "startup/home_wiring.h"
#include "ui/backup_domain/backup_domain_panel.h"
#include "ui/help/contact_page.h"
#include "ui/menus/menu_lists.h"
#include "ui/menus/menu_pages.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/message_bar.h"
#include "ui/shell/widgets/qr_code_view.h"

namespace mirrow::test {
namespace {

// Opens the backup address panel as a user would, presses its save button and reads the QR code
// back, both from the screen and from the saved picture. The address comes from the remote
// configuration, and the picture goes to a folder the test supplies through the platform registry.
// Both are shared by the whole process, so the fixture keeps the configuration it found and puts
// it back at the end. One test builds the panel directly, to try the sources of the address and
// the case where no code fits.
const QString kBackupAddress = QStringLiteral("https://backup.example/enter");

// The folders of the platform, with a downloads folder of the test's own (or none).
class PicturesFolderPaths final : public platform::FolderPaths {
public:
    // An empty downloads path stands for a machine without such a folder. The other three folders
    // share one root.
    PicturesFolderPaths(QString root, QString downloads) : m_root(std::move(root)), m_downloads(std::move(downloads)) {}
    QString applicationSupport() const override { return m_root; }
    QString documents() const override { return m_root; }
    QString temporary() const override { return m_root; }
    QString downloads() const override { return m_downloads; }

private:
    QString m_root;
    QString m_downloads;
};

// What a scanner reads in a saved picture.
QString decodeQrImage(const QImage &image)
{
    // The scanner helper reads a widget, so the picture is put on a label of exactly its own size
    // and is neither cut nor scaled.
    QLabel shown;
    shown.setPixmap(QPixmap::fromImage(image));
    shown.resize(image.size());
    return decodeQr(&shown);
}

class BackupDomainPanelTest : public AccountPageFixture, public ::testing::WithParamInterface<AccountSkin> {
protected:
    void SetUp() override
    {
        // A service with the recording client, registered by the fixture.
        runTask(app::initAnalyticsPlatform());
        // Must exist before the base set-up, which registers it; made later, the recording client
        // would see no events from the panel.
        analytics = std::make_shared<app::AnalyticsService>();
        AccountPageFixture::SetUp();
        // A fatal failure inside the base set-up returns only from that function, so it has to be
        // checked here to stop this one too.
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(pictures.isValid());
        usePictures(pictures.path());
        // Taken after the base set-up, so it includes whatever that configured. It is the starting
        // point for configure and the state restored at the end.
        saved = app::RemoteConfig::instance().values();
        // The content views the composition root gives the pages.
        pages.webViews = &app::appHeaderWebViews();
        pages.adViews = &app::appFooterAdViews();
        pages.topSites = &app::uiHomeNeighbours();
    }

    void TearDown() override
    {
        // There is no root if the set-up or the test stopped before startRoot.
        if (root)
            closeDialogs();
        app::RemoteConfig::instance().replace(saved);
        // Menu lists loaded by a test outlive it, so they are cleared before the next one starts.
        app::resetMenuLists();
        AccountPageFixture::TearDown();
    }

    void usePictures(const QString &folder)
    {
        // Providing the paths again replaces the earlier ones, which lets a test change or remove
        // the folder after the set-up.
        platform::registry().provide<platform::FolderPaths>(
            std::make_shared<PicturesFolderPaths>(platform.supportDir.path(), folder));
    }

    void configure(const QHash<QString, QString> &entries)
    {
        // Builds on the saved values and not on the current ones, so calls do not add up: a second
        // call must repeat each entry that should stay.
        app::RemoteConfig::Values values = saved;
        for (auto it = entries.begin(); it != entries.end(); ++it)
            values.insert(it.key(), it.value());
        app::RemoteConfig::instance().replace(values);
    }

    // Opens the panel from the help menu's row, as a user does.
    app::BackupDomainPanel *openFromHelpMenu()
    {
        app::openRoute(QStringLiteral("helpMenu"), app::rootNavigatorKey().currentContext());
        auto *page = waitVisiblePage<app::HelpMenuPage>();
        if (!page)
            return nullptr;
        QWidget *row = page->findChild<QWidget *>(QStringLiteral("menu_backupDomain"));
        // The failure is recorded here, but a row that exists is still clicked, so a disabled row
        // shows up again as a panel that does not open.
        EXPECT_TRUE(row && row->isEnabled()) << "the row opens the panel the program's navigation has";
        if (!row)
            return nullptr;
        click(row);
        return waitPanel();
    }

    app::BackupDomainPanel *waitPanel()
    {
        app::BackupDomainPanel *panel = nullptr;
        // The panel is searched for again on each try, and it must be visible, so one that is
        // hidden but not yet destroyed does not count as open.
        waitUntil([&] {
            panel = root->window()->findChild<app::BackupDomainPanel *>();
            return panel && panel->isVisible();
        });
        settle();
        return panel;
    }

    bool panelClosed()
    {
        // Closed means hidden or destroyed. Deferred deletions are delivered on each try, so a
        // panel that has gone is no longer found.
        return waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            auto *panel = root->window()->findChild<app::BackupDomainPanel *>();
            return !panel || !panel->isVisible();
        });
    }

    QString snackText()
    {
        app::MessageBar *bar = nullptr;
        // Waits for the bar to appear; if none does, the result is an empty string, which fails
        // the comparison in the caller.
        waitUntil([&] { return (bar = root->window()->findChild<app::MessageBar *>()) != nullptr; });
        // The bar breaks a long text into lines of its width.
        return bar ? bar->text().simplified() : QString();
    }

    int backupEvents() const
    {
        int count = 0;
        // The recording holds events of other kinds too, so they are picked out by name.
        for (const auto &event : recordingAnalytics()->events)
            count += event.name == QLatin1String("save_backup_domain") ? 1 : 0;
        return count;
    }

    // Uses the program's own file name constant, so the tests look where the save writes even if
    // the name changes.
    QString savedPath() const { return QDir(pictures.path()).filePath(QString::fromLatin1(app::kBackupQrFileName)); }
    // The skin's name is part of the file name, so the runs of the two skins do not overwrite each
    // other's pictures.
    QString shot(const char *what) const { return QStringLiteral("backup_domain_%1_%2").arg(what, GetParam().name); }

    // A folder of this test alone, so that listing its files shows just what the panel saved.
    DownloadsFolder pictures;
    app::RemoteConfig::Values saved;
};

TEST_P(BackupDomainPanelTest, TheHelpMenuShowsTheCardAndSavingItLeavesTheQrInPictures)
{
    configure({{"backup_domain", kBackupAddress}});
    startRoot(GetParam().appId);
    app::BackupDomainPanel *panel = openFromHelpMenu();
    ASSERT_TRUE(panel);
    auto *name = panel->findChild<QLabel *>(QStringLiteral("backupDomainAppName"));
    ASSERT_TRUE(name);
    // The expected name is read from the running program, because it differs with the app id the
    // root was started with.
    EXPECT_EQ(name->text(), app::LocaleModel::instance().appDisplayName());
    auto *heading = panel->findChild<QLabel *>(QStringLiteral("backupDomainHeading"));
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->text(), app::translate("backup_domain"));
    ASSERT_TRUE(panel->qrCode());
    EXPECT_LE(panel->qrCode()->height(), 187);
    EXPECT_EQ(decodeQr(panel->qrCode()), kBackupAddress);
    EXPECT_EQ(panel->saveButton()->text(), app::translate("share_action_code_save"));
    EXPECT_GE(panel->saveButton()->height(), 50);
    EXPECT_GE(panel->saveButton()->width(), panel->card()->width()) << "the button spans the panel";
    saveScreenshot(root->window(), shot("panel"));

    click(panel->saveButton());
    EXPECT_EQ(snackText(), app::translate("backup_domain_qr_saved", std::nullopt,
                                          {{"file", QStringLiteral("Downloads/") + app::kBackupQrFileName}}))
        << "the message names the folder";
    EXPECT_TRUE(panelClosed()) << "the dialog closes once the card is saved";
    // This local picture hides the fixture's saved configuration for the rest of the test.
    const QImage saved(savedPath());
    ASSERT_FALSE(saved.isNull()) << savedPath().toStdString();
    EXPECT_EQ(decodeQrImage(saved), kBackupAddress) << "the saved card carries the address";
    // The event may be recorded after the panel has closed, so the count is waited for.
    EXPECT_TRUE(waitUntil([&] { return backupEvents() == 1; }));
    saveScreenshot(root->window(), shot("saved"));
}

TEST_P(BackupDomainPanelTest, AContactTileOpensItAndASecondSaveReplacesTheFirst)
{
    // Two entries, so the test has to find the right tile by its route and not by its position.
    const QString menus = QStringLiteral(R"([{"route": "faq"}, {"route": "backupDomain"}])");
    configure({{"backup_domain", kBackupAddress}, {"contact_menus", menus}});
    startRoot(GetParam().appId);
    // The lists are loaded by hand here, and before the contact page opens, so that its tiles come
    // from this JSON.
    runTask(app::loadContactMenus(menus));
    app::openRoute(QStringLiteral("contact"), app::rootNavigatorKey().currentContext());
    auto *contact = waitVisiblePage<app::ContactPage>();
    ASSERT_TRUE(contact);
    app::ContactTile *tile = nullptr;
    for (app::ContactTile *candidate : contact->tiles())
        if (candidate->item().value("route").toString() == "backupDomain")
            tile = candidate;
    ASSERT_TRUE(tile);
    EXPECT_TRUE(tile->opens());
    click(tile);
    app::BackupDomainPanel *panel = waitPanel();
    ASSERT_TRUE(panel);
    // Measured while the panel is open, since it is closed by the time the picture can be compared
    // with it.
    const QSize cardSize = panel->card()->size();
    click(panel->saveButton());
    ASSERT_TRUE(panelClosed());
    const QImage first(savedPath());
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), cardSize) << "the card alone, one image pixel per logical pixel";

    // The service moves its backup address; the next save writes the same file with the new code.
    const QString moved = QStringLiteral("https://moved.example/b");
    // The menus are given again because configure starts from the saved values and would otherwise
    // drop them.
    configure({{"backup_domain", moved}, {"contact_menus", menus}});
    // The contact page stayed open beneath the panel, so the same tile can be clicked a second
    // time.
    click(tile);
    panel = waitPanel();
    ASSERT_TRUE(panel);
    click(panel->saveButton());
    ASSERT_TRUE(panelClosed());
    EXPECT_EQ(decodeQrImage(QImage(savedPath())), moved);
    // Comparing the whole folder listing also catches a copy saved under a numbered name, which
    // reading the one known path would miss.
    EXPECT_EQ(QDir(pictures.path()).entryList(QDir::Files), QStringList{app::kBackupQrFileName})
        << "the first picture was replaced, not joined by a second";
    EXPECT_TRUE(waitUntil([&] { return backupEvents() == 2; }));
}

TEST_P(BackupDomainPanelTest, WithoutAPicturesFolderTheSaveFailsAloudAndTheDialogStillCloses)
{
    configure({{"backup_domain", kBackupAddress}});
    // Takes away the folder that the set-up provided, before the root starts.
    usePictures(QString());
    startRoot(GetParam().appId);
    app::BackupDomainPanel *panel = openFromHelpMenu();
    ASSERT_TRUE(panel);
    // Starts as true, so only a signal that carries false can satisfy the check below; a signal
    // that never came would fail it.
    bool saved = true;
    QObject::connect(panel, &app::BackupDomainPanel::saveFinished, [&](bool ok) { saved = ok; });
    click(panel->saveButton());
    EXPECT_EQ(snackText(), app::translate("image_save_fail_msg"));
    EXPECT_FALSE(saved);
    EXPECT_TRUE(panelClosed());
    // The folder itself still exists on disk, so this shows that the save did not reach it by
    // another way.
    EXPECT_FALSE(QFile::exists(savedPath()));
    EXPECT_TRUE(waitUntil([&] { return backupEvents() == 1; })) << "the press is counted whatever the save gave";
}

TEST_P(BackupDomainPanelTest, TheAddressFallsBackToTheOfficialSiteAndShowsAsTextWhenNoQrFits)
{
    struct Row {
        const char *name;
        // An empty optional leaves the source out altogether, which is a different case from a
        // value of blanks.
        std::optional<QString> configured;
        std::optional<QString> officialSite;
        QString shown;
    };
    // The address has 23 + 4000 = 4023 characters. The largest QR code holds 2953 bytes, so no
    // size or correction level can carry it.
    const QString tooLong = QStringLiteral("https://backup.example/") + QString(4000, QLatin1Char('x'));
    const Row rows[] = {
        {"built-in site", std::nullopt, std::nullopt, QString::fromLatin1(app::kDefaultOfficialSite)},
        {"blank value", QStringLiteral("  "), std::nullopt, QString::fromLatin1(app::kDefaultOfficialSite)},
        {"deployment site", std::nullopt, QStringLiteral("https://site.example"), QStringLiteral("https://site.example")},
        {"configured wins", kBackupAddress, QStringLiteral("https://site.example"), kBackupAddress},
        {"too long for a code", tooLong, std::nullopt, tooLong},
    };
    startRoot(GetParam().appId);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the address of the row before; otherwise a row without one would show its
        // predecessor's.
        app::RemoteConfig::instance().replace(saved);
        if (row.configured)
            configure({{"backup_domain", *row.configured}});
        std::map<QString, QString> settings;
        if (row.officialSite)
            settings[QStringLiteral("links/officialSite")] = *row.officialSite;
        writeSettings(settings);
        // Each row makes a new panel after its configuration and settings are written, so the
        // address is worked out from that row's values.
        app::BackupDomainPanel panel;
        panel.resize(360, 600);
        panel.show();
        settle();
        EXPECT_EQ(panel.address(), row.shown);
        // The limit only separates the row of 4023 characters from the short ones, which have to
        // show a code and no text.
        if (row.shown.size() < 1000) {
            ASSERT_TRUE(panel.qrCode());
            EXPECT_EQ(decodeQr(panel.qrCode()), row.shown);
            EXPECT_FALSE(panel.findChild<QLabel *>(QStringLiteral("backupDomainAddress")));
        } else {
            // With no code there is no view for one at all, not an empty one.
            EXPECT_FALSE(panel.qrCode());
            auto *address = panel.findChild<QLabel *>(QStringLiteral("backupDomainAddress"));
            ASSERT_TRUE(address);
            EXPECT_EQ(address->text(), row.shown) << "the address itself takes the code's place";
        }
    }
}

// Runs the whole set once for each skin; the skin supplies the app id given to startRoot.
INSTANTIATE_TEST_SUITE_P(Skins, BackupDomainPanelTest, ::testing::ValuesIn(kAccountSkins), accountSkinName);

}  // namespace
}  // namespace mirrow::test
