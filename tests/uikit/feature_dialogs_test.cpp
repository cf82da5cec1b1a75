// The dialogs of the update and of the account deletion on the kit, once per skin: the update check's
// prompt and download dialog with its ring and page delay, and the deletion's typed confirmation.
#include "kit_fixture.h"

#include <httplib.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QHostAddress>
#include <QTcpServer>
#include <thread>

#include "api/account/account_deletion.h"
#include "api/account/deletion_ui.h"
#include "api/session/user_model.h"
#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/identity/app_identity.h"
#include "core/i18n/locale_model.h"
#include "core/navigation/dialog_presenter.h"
#include "fake_service.h"
#include "platform/platform_registry.h"
#include "routing/routing_fakes.h"
#include "support/fake_navigation.h"
#include "support/fake_platform.h"
#include "support/fake_session_neighbours.h"
#include "ui/shell/account_deletion_dialogs.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/app_dialog_presenter.h"
#include "ui/shell/dialogs/confirm_dialog.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/update_download_dialog.h"
#include "ui/navigator_root_view.h"
#include "ui/shell/widgets/icon_view.h"
#include "vpn/update/update_check.h"
#include "vpn/update/update_dialogs.h"
#include "vpn/update/update_download.h"
#include "ui/shell/widgets/kit_helpers.h"

namespace mirrow::test {
namespace {

using namespace std::chrono_literals;

// A download server on 127.0.0.1: "/sized.pkg" declares its length (the ring can count it) with its
// signature beside it; "/silent.pkg" is accepted and never answered.
class PackageServer {
public:
    // The port is bound before serving starts, so url() is valid as soon as the constructor
    // returns. Both servers take whatever port is free, which keeps runs side by side from
    // colliding.
    PackageServer()
    {
        m_server.Get("/sized.pkg", [](const httplib::Request &, httplib::Response &response) {
            response.set_content(std::string(64 * 1024, 'p'), "application/octet-stream");
        });
        m_server.Get("/sized.pkg.sig", [](const httplib::Request &, httplib::Response &response) {
            response.set_content("signature", "application/octet-stream");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        fake::serveOn(m_server, m_thread);
        // No port is given, so the system picks one and silentUrl() asks the socket for it.
        // Nothing handles its connections, so a request there stays without an answer.
        m_silent.listen(QHostAddress::LocalHost);
    }
    // The order matters: stop() makes the serving loop return, and join() would wait forever
    // without it. The thread must be joined before its member is destroyed, since destroying a
    // joinable std::thread ends the process.
    ~PackageServer()
    {
        m_server.stop();
        m_thread.join();
    }
    QString url(const char *path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }
    // Takes the connection and says nothing.
    QString silentUrl() const { return QStringLiteral("http://127.0.0.1:%1/silent.pkg").arg(m_silent.serverPort()); }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    QTcpServer m_silent;
};

// The translations, the channel, the remote configuration, the install call and the platform
// registry are shared by the whole process. SetUp therefore puts them into a known state before
// each test, and TearDown takes back the install call and the configuration.
class FeatureDialogsTest : public ::testing::TestWithParam<SkinCase> {
protected:
    void SetUp() override
    {
        // Loaded before any dialog is built, because the dialogs' texts and the expected texts
        // both come from the current translations.
        runTask(app::LocaleModel::instance().loadBuiltInTranslations("en"));
        app::AppIdentity::setChannel("official");
        app::RemoteConfig::instance().reset();
        // Addresses the dialogs open are recorded in the fake's launched list instead of reaching
        // a browser.
        platform::registry().provide<platform::UrlLauncher>(launcher);
    }
    void TearDown() override
    {
        // The window goes first, so its dialogs are gone before the install call and the
        // configuration are taken away.
        window.reset();
        // An install call may hold a test's locals by reference, as the one in the ring test does,
        // so it must not outlive the test.
        app::setInstallCall({});
        app::RemoteConfig::instance().reset();
    }
    // Each test calls this first; until then window is null, and shown() and dialogTitled() would
    // dereference it.
    void open()
    {
        window = std::make_unique<KitWindow>(QString::fromLatin1(GetParam().appId), std::function<QWidget *()>{}, true);
    }
    QString skin() const { return QString::fromLatin1(GetParam().skinName); }

    // Finds a widget by type and name but accepts only a visible one. A closed dialog that is
    // hidden and not yet deleted thus counts as gone, which the waits for a null result rely on.
    template <typename T>
    T *shown(const QString &name) const
    {
        for (T *widget : window->host->findChildren<T *>(name))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }
    // Picks the dialog by its title text, which tells the update prompt from any other AppDialog
    // open in the same window.
    app::AppDialog *dialogTitled(const QString &title) const
    {
        for (auto *dialog : window->host->findChildren<app::AppDialog *>())
            for (auto *label : dialog->findChildren<QLabel *>("dialogTitle"))
                if (label->text() == title && dialog->isVisible())
                    return dialog;
        return nullptr;
    }
    // Reads the flag from the shared configuration; a missing entry counts as false.
    static bool updating() { return app::RemoteConfig::instance().derived().updateInfo.value("isUpdating").toBool(); }

    FakePlatform platform;
    std::shared_ptr<FakeUrlLauncher> launcher = std::make_shared<FakeUrlLauncher>();
    std::unique_ptr<KitWindow> window;
    // The update check's configuration starts no dependents.
    app::ConfigRefresh config{app::noConfigDependents()};
};

TEST_P(FeatureDialogsTest, TheCheckPromptsOnTheKitAndItsButtonOpensTheDownloadDialog)
{
    open();
    // The check prompts on the app's root view, here the window's navigator, with the kit's dialogs.
    FakeNavigation navigation{app::appRootView(), &app::kitDialogPresenter()};
    navigation.lendTo(window->host.get());
    // Takes the place of the host's installer and reports success without installing anything.
    app::setInstallCall([](const QString &, const QVariant &) -> QCoro::Task<engine::MethodResult> {
        co_return engine::MethodResult::success();
    });
    app::RemoteConfig::instance().replace({{"update_all_channel", QStringLiteral("check")}});
    // A download address where nothing listens: the download fails at once.
    app::RemoteConfig::instance().derived().updateInfo = {
        {"version", "99.0.0"}, {"url", "http://127.0.0.1:9/m.pkg"}, {"message", "Faster"}, {"isUpdating", false}};

    const app::UpdateDependencies update{app::appRootView(), config, app::kitUpdateDialogs()};
    // Detached, because the check is still under way while its prompt is open and the test has to
    // go on to press the button.
    app::detach(app::checkForUpdate(update, {.usePolicy = true, .refreshFirst = false, .manual = true}));
    app::AppDialog *prompt = nullptr;
    // The condition stores the dialog as it tests for it, so prompt is already set when the wait
    // succeeds.
    ASSERT_TRUE(spinUntil([&] { return (prompt = dialogTitled(app::translate("update_title"))) != nullptr; }, 10s));
    auto *icon = prompt->findChild<app::IconView *>("dialogIcon");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->pixelSize(), 40);
    EXPECT_NE(app::iconGlyph(icon->icon()).fontCode, 0u);
    auto *text = prompt->findChild<QLabel *>("dialogParagraph");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains("99.0.0"));
    EXPECT_TRUE(text->text().contains("Faster"));
    EXPECT_TRUE(text->alignment() & Qt::AlignLeft) << "the prompt's text is aligned to the start";
    ASSERT_NE(prompt->button(), nullptr);
    EXPECT_EQ(prompt->button()->text(), app::translate("update_button"));
    // The flag is up while the prompt still waits for an answer, and it comes down only after the
    // download dialog is dismissed at the end.
    EXPECT_TRUE(updating());
    window->settle();
    saveScreenshot(window->host.get(), QStringLiteral("update_prompt"), skin());

    prompt->button()->click();
    app::UpdateDownloadDialog *download = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (download = shown<app::UpdateDownloadDialog>("updateDownloadDialog")) != nullptr; }));
    ASSERT_TRUE(spinUntil([&] { return download->download().failed(); }, 30s));
    auto *message = download->findChild<QLabel *>("updateMessage");
    auto *dismiss = download->findChild<QPushButton *>("updateDismiss");
    auto *web = download->findChild<QPushButton *>("updateWebDownload");
    EXPECT_EQ(message->text(), app::translate("update_ota_download_error"));
    EXPECT_TRUE(dismiss->isVisible());
    EXPECT_TRUE(web->isVisible()) << "after a failure the web page is offered at once";
    // Nothing has clicked the web button yet, so a launch here can only come from the dialog
    // itself.
    ASSERT_TRUE(spinUntil([&] { return !launcher->launched.isEmpty(); }));
    EXPECT_EQ(launcher->launched.first().toString(), "http://127.0.0.1:9/m.pkg?v=99.0.0") << "opened once by itself";
    window->settle();
    saveScreenshot(window->host.get(), QStringLiteral("update_download_failed"), skin());

    dismiss->click();
    EXPECT_TRUE(spinUntil([&] { return shown<app::UpdateDownloadDialog>("updateDownloadDialog") == nullptr; }));
    EXPECT_FALSE(updating());
    // Still one launch: dismissing the dialog must not open the page again.
    EXPECT_EQ(launcher->launched.size(), 1);
}

TEST_P(FeatureDialogsTest, TheWebPageIsOfferedOnceTheDownloadTakesLongerThanThePageDelay)
{
    open();
    PackageServer server;
    // The last argument sets a page delay of 400 ms in place of the default, to keep the wait
    // short. The silent address keeps the download running all the while, neither finished nor
    // failed.
    auto *content = new app::UpdateDownloadDialog(app::translate("update_title"), server.silentUrl(), nullptr, 400ms);
    app::AppDialogConfig config;
    config.customContent = {content};
    const AsyncResult<QVariant> closed = app::showAppDialog(window->context(), std::move(config));
    auto *web = content->findChild<QPushButton *>("updateWebDownload");
    auto *dismiss = content->findChild<QPushButton *>("updateDismiss");
    // Settling has to end within the 400 ms for the next check to hold, so the delay cannot be cut
    // much further.
    window->settle();
    EXPECT_FALSE(web->isVisible()) << "the web page waits for the page delay";
    // No byte and no length has arrived, so the ring stands at its start.
    EXPECT_EQ(content->ring()->percentText(), "0%");
    EXPECT_EQ(content->ring()->arcColour(), app::Skin::current().accent());
    ASSERT_TRUE(spinUntil([&] { return web->isVisible(); }, 10s)) << "the page delay ran out";
    EXPECT_FALSE(dismiss->isVisible()) << "nothing failed: the download still runs";
    EXPECT_FALSE(content->download().failed());
    window->settle();
    saveScreenshot(window->host.get(), QStringLiteral("update_download_waiting"), skin());
    web->click();
    ASSERT_EQ(launcher->launched.size(), 1);
    // The address is opened just as the dialog received it, with no version added, unlike in the
    // run through the update check.
    EXPECT_EQ(launcher->launched.first().toString(), server.silentUrl());
    // Opening the page does not close the dialog, and the download behind it goes on.
    EXPECT_FALSE(closed.isDone());
}

TEST_P(FeatureDialogsTest, TheRingCountsAPackageOfKnownLengthAndItGoesToTheHost)
{
    open();
    PackageServer server;
    QStringList installed;
    // Records the method's name and reports success, so the test sees what would be handed to the
    // host.
    app::setInstallCall([&](const QString &method, const QVariant &) -> QCoro::Task<engine::MethodResult> {
        installed << method;
        co_return engine::MethodResult::success();
    });
    auto *content = new app::UpdateDownloadDialog(app::translate("update_title"), server.url("/sized.pkg"));
    app::AppDialogConfig config;
    config.customContent = {content};
    const AsyncResult<QVariant> closed = app::showAppDialog(window->context(), std::move(config));
    // Waits for the hand-over and not for 100%, because the install call comes after the download;
    // by then the ring must already be full.
    ASSERT_TRUE(spinUntil([&] { return !installed.isEmpty(); }, 20s));
    // Comparing the whole list also catches a second call, not only a wrong name.
    EXPECT_EQ(installed, QStringList{"inAppUpdate"});
    EXPECT_EQ(content->ring()->percentText(), "100%");
    EXPECT_FALSE(content->download().failed());
    EXPECT_FALSE(content->findChild<QPushButton *>("updateWebDownload")->isVisible());
    EXPECT_TRUE(launcher->launched.isEmpty()) << "the page opens by itself only after a failure";
    window->settle();
    saveScreenshot(window->host.get(), QStringLiteral("update_download_done"), skin());
    // A successful hand-over leaves the dialog open and its result pending.
    EXPECT_FALSE(closed.isDone());
}

// A confirmation's own body (the privacy policy's text) shows under its paragraphs, not only in plain dialogs.
TEST_P(FeatureDialogsTest, ConfirmationShowsTheBodyItCarries)
{
    open();
    app::DialogRequest request;
    // The kind decides which dialog the presenter builds; this one has to come out as a
    // ConfirmDialog, which is looked up below.
    request.kind = app::DialogRequest::Kind::Confirm;
    request.title = QStringLiteral("Privacy policy");
    request.buttonLabel = QStringLiteral("Agree");
    // The body is given as a function that makes the widget, so the request itself holds none. The
    // object name is there for the lookup below.
    request.content = [] {
        auto *label = app::plainLabel(QStringLiteral("What the service keeps"));
        label->setObjectName(QStringLiteral("confirmBody"));
        return label;
    };
    const AsyncResult<QVariant> result = app::kitDialogPresenter().show(window->context(), request);
    window->settle();
    auto *dialog = shown<app::ConfirmDialog>("confirmDialog");
    ASSERT_NE(dialog, nullptr);
    auto *body = dialog->findChild<QLabel *>("confirmBody");
    ASSERT_NE(body, nullptr) << "the body was dropped";
    EXPECT_TRUE(body->isVisible());
    saveScreenshot(window->host.get(), QStringLiteral("confirm_with_body"), skin());
    dialog->confirmButton()->click();
    ASSERT_TRUE(spinUntil([&] { return result.isDone(); }));
}

TEST_P(FeatureDialogsTest, DeletionConfirmationRefusesAWrongWordAndConfirmsTheRightOne)
{
    open();
    const AsyncResult<QVariant> result = app::kitDeletionUi().showConfirmation(window->context());
    window->settle();
    auto *dialog = shown<app::ConfirmDialog>("confirmDialog");
    ASSERT_NE(dialog, nullptr);
    auto *title = dialog->findChild<QLabel *>("dialogTitle");
    EXPECT_EQ(title->text(), app::translate("acc_deletion_title"));
    QLineEdit *field = app::deletionConfirmationField(dialog);
    ASSERT_NE(field, nullptr);
    auto *mismatch = dialog->findChild<QLabel *>("deletionMismatch");
    ASSERT_NE(mismatch, nullptr);
    EXPECT_FALSE(mismatch->isVisible()) << "nothing typed yet";
    EXPECT_EQ(dialog->confirmButton()->text(), app::translate("delete"));
    ASSERT_NE(dialog->cancelButton(), nullptr);

    // Typed key by key, as a user would. The word must differ from the English translation of
    // confirm_delete_account, which SetUp loaded.
    QTest::keyClicks(field, QStringLiteral("remove"));
    EXPECT_TRUE(mismatch->isVisible());
    EXPECT_TRUE(dialog->confirmButton()->styleSheet().contains(app::cssColour(QColor::fromRgba(0xFF9E9E9E))))
        << "grey while the word does not match";
    // Both ways to confirm, the click and Return in the field, have to be refused while the word
    // is wrong.
    dialog->confirmButton()->click();
    QTest::keyClick(field, Qt::Key_Return);
    window->settle();
    EXPECT_FALSE(result.isDone()) << "a wrong word never confirms";
    EXPECT_TRUE(dialog->isVisible());
    saveScreenshot(window->host.get(), QStringLiteral("deletion_confirm_mismatch"), skin());

    const QString word = app::translate("confirm_delete_account");
    // Two spaces before, one after and all capitals: the comparison has to ignore case and
    // surrounding blanks.
    field->setText(QStringLiteral("  ") + word.toUpper() + QStringLiteral(" "));
    // setText emits textChanged but not textEdited, so the dialog has to follow textChanged for
    // the warning to vanish here.
    EXPECT_FALSE(mismatch->isVisible());
    EXPECT_TRUE(dialog->confirmButton()->styleSheet().contains(app::cssColour(QColor::fromRgba(0xFFF44336))))
        << "red once it matches";
    saveScreenshot(window->host.get(), QStringLiteral("deletion_confirm"), skin());
    // The same key that was refused above now confirms, with true as the result.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return result.isDone(); }));
    EXPECT_EQ(*result.peek(), QVariant(true));
    EXPECT_TRUE(spinUntil([&] { return shown<app::ConfirmDialog>("confirmDialog") == nullptr; }));
}

TEST_P(FeatureDialogsTest, CancellingTheDeletionSendsNothingAndTheOverlayComesAndGoes)
{
    open();
    FakeSessionNeighbours neighbours;
    // The model gets empty services and no root view; its deletion dialogs are the kit's real
    // ones.
    app::UserModel users(neighbours.dependencies(app::UserModelServices{}, app::noRootView(), app::kitDeletionUi()));
    // Two layers of optional: the outer one is filled when the coroutine has finished, the inner
    // one is the answer and stays empty on a cancel. A plain optional could not tell "still
    // waiting" from "cancelled".
    std::optional<std::optional<bool>> answer;
    // The lambda captures nothing and takes everything as parameters. It is a temporary that is
    // gone after this statement, while the coroutine is still suspended; parameters are copied
    // into the coroutine's frame, captures are not.
    app::detach([](QWidget *context, QPointer<app::UserModel> session,
                   std::optional<std::optional<bool>> *out) -> QCoro::Task<> {
        auto confirming = app::confirmAccountDeletion(context, session);
        *out = co_await confirming;
    }(window->context(), &users, &answer));
    app::ConfirmDialog *dialog = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (dialog = shown<app::ConfirmDialog>("confirmDialog")) != nullptr; }));
    dialog->cancelButton()->click();
    // The coroutine writes through a pointer to answer, a local of this test, so it has to finish
    // before the test returns.
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value()) << "cancelled";
    EXPECT_EQ(shown<QWidget>("loadingOverlay"), nullptr) << "no deletion started";

    // The second half drives the overlay on its own: here it is shown and dismissed through the
    // window's context, with no controller passed in.
    app::kitDeletionUi().showLoadingOverlay(window->context());
    EXPECT_TRUE(spinUntil([&] { return shown<QWidget>("loadingOverlay") != nullptr; }));
    app::kitDeletionUi().dismissLoadingOverlay(window->context());
    EXPECT_TRUE(spinUntil([&] { return shown<QWidget>("loadingOverlay") == nullptr; }));
}

INSTANTIATE_TEST_SUITE_P(Skins, FeatureDialogsTest, ::testing::ValuesIn(kSkinCases), skinCaseName);

}  // namespace
}  // namespace mirrow::test
