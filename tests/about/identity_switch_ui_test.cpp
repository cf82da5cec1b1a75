// The override form's apply: the API host override and the app identity switch, from the real panel against
// the fake service and hosts on 127.0.0.1. After every run the preferences "host" and "app", the app id and
// the secure store's service name say what stayed.
#include "about/about_fixture.h"

#include "api/hosts/host_registry.h"
#include "config/identity_switch.h"
#include "core/identity/app_identity.h"
#include "core/secure/secure_store.h"
#include "engine/platform/platform_error.h"
#include "engine/platform/platform_registry.h"
#include "hosts_endpoints.h"
#include "startup/config_wiring.h"
#include "ui/shell/dialogs/confirm_dialog.h"

namespace mirrow::test {
namespace {

const QString kSecondApp = QString::fromLatin1(fake::kSecondAppId);
const QString kDefaultApp = QStringLiteral("vesk");

// The platform's secure storage, except that the items of one service cannot be read or written: a locked or
// broken namespace of the new app id.
class NamespaceFailingStorage final : public platform::SecureStorage {
public:
    NamespaceFailingStorage(std::shared_ptr<platform::SecureStorage> inner, QString failing)
        : m_inner(std::move(inner)), m_failing(std::move(failing))
    {
    }
    QCoro::Task<std::optional<QString>> read(const QString &key, const platform::SecureStorageOptions &options) override
    {
        check(options);
        co_return co_await m_inner->read(key, options);
    }
    QCoro::Task<> write(const QString &key, const QString &value, const platform::SecureStorageOptions &options) override
    {
        check(options);
        co_await m_inner->write(key, value, options);
    }
    QCoro::Task<> remove(const QString &key, const platform::SecureStorageOptions &options) override
    {
        check(options);
        co_await m_inner->remove(key, options);
    }

private:
    void check(const platform::SecureStorageOptions &options) const
    {
        if (options.service == m_failing)
            throw platform::PlatformError(QStringLiteral("the secret service is locked"));
    }
    std::shared_ptr<platform::SecureStorage> m_inner;
    QString m_failing;
};

class IdentitySwitchTest : public AboutFixture {
protected:
    void SetUp() override
    {
        AboutFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        // The installation runs as the default app id, its secrets under that id's service.
        app::AppIdentity::setApp(kDefaultApp);
        secure = std::make_shared<app::SecureStore>(app::secureServiceName(kDefaultApp));
        app::ServiceLocator::instance().replaceSingleton<app::SecureStore>(secure);
        app::HostRegistry::instance().setLimits({std::chrono::milliseconds(3000), std::chrono::milliseconds(6000)});
        // Discovery never leaves this machine: the built-in sources are a refusing local port.
        writeSettings({{QStringLiteral("hosts/built_in"), QStringLiteral("http://127.0.0.1:1")},
                       {QStringLiteral("hosts/built_in_pages"), QStringLiteral("|")},
                       {QStringLiteral("hosts/channel_seo"), QStringLiteral("|")}});
        // The root view's identity switch is the program's: the skin follows the app id, the node lists
        // reload and the app goes home at the end.
    }

    void TearDown() override
    {
        AboutFixture::TearDown();
        app::AppIdentity::setApp(kDefaultApp);
    }

    app::DiagnosticsPanel *openPanel(const StaffRole &staff = kStaffRoles[2])
    {
        startRoot("vesk");
        signInAs(staff);
        app::AboutPage *page = openAbout();
        return page ? page->diagnosticsPanel() : nullptr;
    }

    // Types the two fields and presses apply; answers the question about a host without TLS when asked.
    void apply(app::DiagnosticsPanel *panel, const QString &host, const QString &appId, bool confirmUnencrypted = true)
    {
        panel->hostField()->setText(host);
        panel->appIdField()->setText(appId);
        click(panel->applyButton());
        if (app::hostTransportOf(host.trimmed()) != app::HostTransport::Unencrypted)
            return;
        app::ConfirmDialog *question = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (question = root->window()->findChild<app::ConfirmDialog *>()) != nullptr; }));
        EXPECT_TRUE(question->isVisible());
        click(confirmUnencrypted ? question->confirmButton() : question->cancelButton());
    }

    std::optional<QString> preference(const char *key) const
    {
        const QString name = QString::fromLatin1(key);
        return preferences->prefsGetString(name);
    }
    static QString storeName() { return app::ServiceLocator::instance().get<app::SecureStore>()->serviceName(); }

    // Copies the signed-in session of `account` into the second app id's namespace, as a run under that id
    // would have left it, then signs in as the administrator again.
    void storeSecondAppSession()
    {
        signIn(QStringLiteral("second@example.com"));
        const std::optional<QString> stored = runTask(app::secureRead(QStringLiteral("user"), 5, secure));
        ASSERT_TRUE(stored);
        auto second = std::make_shared<app::SecureStore>(app::secureServiceName(kSecondApp));
        ASSERT_TRUE(runTask(app::secureWrite(QStringLiteral("user"), *stored, 5, second)));
        signInAs(kStaffRoles[2]);
    }

    fake::StaffHosts hosts;
};

// One row of the failure table: what is typed, how the service or the machine answers, what the user sees.
struct FailureCase {
    const char *name;
    std::function<QString(IdentitySwitchTest &)> host;
    QString appId;
    std::function<void(IdentitySwitchTest &)> arrange;
    QString title;    // the dialog's title key
    QString message;  // a key whose translation is among the dialog's texts; empty: any text
};

class IdentitySwitchFailureTest : public IdentitySwitchTest, public ::testing::WithParamInterface<FailureCase> {
public:
    fake::StaffHosts &staffHosts() { return hosts; }
    fake::FakeService &fakeService() { return service; }
    fake::ConfigEndpointState &configState() { return *config; }
    void settings(const std::map<QString, QString> &values) { writeSettings(values); }
    FakePlatform &fakePlatform() { return platform; }
    std::shared_ptr<platform::SecureStorage> failing;
};

const FailureCase kFailureCases[] = {
    {"forbidden_character", [](IdentitySwitchTest &) { return QStringLiteral("https://127.0.0.1:1"); },
     QStringLiteral("quen#lark"), {}, QStringLiteral("brain_app_invalid"), QStringLiteral("invalid_character")},
    {"typed_host_fails", [](IdentitySwitchTest &) { return QStringLiteral("http://127.0.0.1:1"); }, kSecondApp, {},
     QStringLiteral("brain_change_failed_title"), {}},
    {"not_https_nor_service_transport", [](IdentitySwitchTest &) { return QStringLiteral("ftp://127.0.0.1/api"); },
     kSecondApp, {}, QStringLiteral("brain_change_failed_title"), QStringLiteral("brain_url_unsupported")},
    {"empty_host_and_no_host_found", [](IdentitySwitchTest &) { return QString(); }, kSecondApp,
     [](IdentitySwitchTest &test) {
         auto &self = static_cast<IdentitySwitchFailureTest &>(test);
         // Every source fails with an error of its own: the service's ping answers 500, the others refuse.
         fake::HttpScenario down;
         down.errorStatus = 500;
         down.errorBody = "down";
         self.fakeService().setScenario("/api/v3/ping", down);
     },
     QStringLiteral("brain_change_failed_title"), {}},
    // A typed host whose ping answer has no "mark" is refused with the generic failure.
    {"typed_host_answers_without_mark", [](IdentitySwitchTest &) { return app::HostRegistry::instance().baseUrl(); },
     kSecondApp,
     [](IdentitySwitchTest &test) {
         fake::HttpScenario unmarked;
         unmarked.rawBody = R"({"status": "ok"})";
         static_cast<IdentitySwitchFailureTest &>(test).fakeService().setScenario("/api/v3/ping", unmarked);
     },
     QStringLiteral("brain_change_failed_title"), QStringLiteral("error_9500")},
    {"configuration_refused", [](IdentitySwitchTest &) { return app::HostRegistry::instance().baseUrl(); }, kSecondApp,
     [](IdentitySwitchTest &test) {
         auto &state = static_cast<IdentitySwitchFailureTest &>(test).configState();
         std::lock_guard lock(state.mutex);
         state.status = "fail";
         state.reason = "maintenance";
     },
     QStringLiteral("brain_change_failed_title"), QStringLiteral("brain_app_invalid")},
    {"new_namespace_unreadable", [](IdentitySwitchTest &) { return app::HostRegistry::instance().baseUrl(); }, kSecondApp,
     [](IdentitySwitchTest &test) {
         auto &self = static_cast<IdentitySwitchFailureTest &>(test);
         self.failing = std::make_shared<NamespaceFailingStorage>(self.fakePlatform().secureStorage,
                                                                  app::secureServiceName(kSecondApp));
         platform::registry().provide<platform::SecureStorage>(self.failing);
     },
     QStringLiteral("brain_change_failed_title"), QStringLiteral("brain_app_invalid")},
};

void PrintTo(const FailureCase &value, std::ostream *out) { *out << value.name; }

// Whatever failed, the next start runs under the old id with the session stored under it: "app" is not
// written, the secure store is the old id's, and the administrator is still signed in.
TEST_P(IdentitySwitchFailureTest, AFailedRunChangesNeitherTheAppIdNorItsSecrets)
{
    const FailureCase &failure = GetParam();
    app::DiagnosticsPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    if (failure.arrange)
        failure.arrange(*this);
    const QString baseBefore = app::HostRegistry::instance().baseUrl();
    apply(panel, failure.host(*this), failure.appId);
    ASSERT_FALSE(HasFatalFailure());
    app::AppDialog *dialog = waitDialog(std::chrono::seconds(40));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(titleOf(dialog), app::translate(failure.title));
    if (!failure.message.isEmpty())
        EXPECT_TRUE(textOf(dialog).contains(app::translate(failure.message))) << textOf(dialog).toStdString();
    else
        EXPECT_FALSE(textOf(dialog).trimmed().isEmpty()) << "the failure says why";
    saveScreenshot(root->window(), QStringLiteral("about_switch_failed_%1").arg(QLatin1String(failure.name)));
    EXPECT_TRUE(waitUntil([&] { return !panel->actionRunning(); }));

    EXPECT_EQ(app::AppIdentity::app(), kDefaultApp);
    EXPECT_EQ(app::Skin::current().values().themeName, QStringLiteral("vesk")) << "the skin of the old id";
    EXPECT_EQ(preference("app"), std::nullopt);
    EXPECT_EQ(storeName(), app::secureServiceName(kDefaultApp));
    EXPECT_EQ(preference("host"), std::nullopt) << "the current base URL typed again is no override";
    if (QLatin1String(failure.name) != QLatin1String("empty_host_and_no_host_found")) {
        EXPECT_EQ(app::HostRegistry::instance().baseUrl(), baseBefore);
    }
    EXPECT_TRUE(users()->isSignedIn());
    EXPECT_TRUE(users()->hasRole(QStringLiteral("admin")));
    EXPECT_EQ(users()->user()->name, QStringLiteral("admin@example.com"));
    platform::registry().provide<platform::SecureStorage>(platform.secureStorage);
}

INSTANTIATE_TEST_SUITE_P(Table, IdentitySwitchFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto &test) { return std::string(test.param.name); });

// An administrator points the app at another host and the second app id, whose own configuration and user
// come in; then back to the default id, whose session was kept.
TEST_F(IdentitySwitchTest, AnAdministratorSwitchesToTheSecondAppIdAndBack)
{
    startRoot("vesk");
    storeSecondAppSession();
    ASSERT_FALSE(HasFatalFailure());
    app::DiagnosticsPanel *panel = openAbout()->diagnosticsPanel();
    ASSERT_TRUE(panel);
    // The healthy host also serves this service's configuration and accounts: it is the same service.
    const QString host = app::HostRegistry::instance().baseUrl();
    ASSERT_TRUE(runTask(preferences->prefsSetBool(QStringLiteral("hideRouteModeTip"), true)));
    apply(panel, host, QStringLiteral("  ") + kSecondApp + QStringLiteral(" "));
    ASSERT_FALSE(HasFatalFailure());
    app::AppDialog *done = waitDialog(std::chrono::seconds(40));
    ASSERT_TRUE(done);
    EXPECT_EQ(titleOf(done), app::translate(QStringLiteral("brain_change_success_title")));
    saveScreenshot(root->window(), QStringLiteral("about_switch_done"));
    EXPECT_EQ(app::AppIdentity::app(), kSecondApp);
    EXPECT_EQ(app::Skin::current().values().themeName, QStringLiteral("quenlark"));
    EXPECT_EQ(root->palette().color(QPalette::Window), app::Skin::current().values().pageBackground)
        << "the root wears the new skin at once";
    EXPECT_EQ(preference("app"), std::optional(kSecondApp));
    EXPECT_EQ(storeName(), app::secureServiceName(kSecondApp));
    EXPECT_EQ(app::RemoteConfig::instance().text(QStringLiteral("about_app_marker")), kSecondApp)
        << "the second id's own configuration";
    ASSERT_TRUE(users()->user());
    EXPECT_EQ(users()->user()->name, QStringLiteral("second@example.com")) << "the user stored under the second id";
    EXPECT_FALSE(preferences->prefsContainsKey(QStringLiteral("hideRouteModeTip")));
    EXPECT_TRUE(waitUntil([&] {
        for (app::AboutPage *about : root->findChildren<app::AboutPage *>())
            if (about->isVisible())
                return false;
        return true;
    })) << "the app went home";
    closeDialogs();

    // Back: an empty app id is the default one, and "app" goes.
    app::AboutPage *page = openAbout();
    ASSERT_TRUE(page && page->diagnosticsPanel());
    apply(page->diagnosticsPanel(), host, QString());
    app::AppDialog *back = waitDialog(std::chrono::seconds(40));
    ASSERT_TRUE(back);
    EXPECT_EQ(titleOf(back), app::translate(QStringLiteral("brain_change_success_title")));
    EXPECT_EQ(app::AppIdentity::app(), kDefaultApp);
    EXPECT_EQ(root->palette().color(QPalette::Window), app::Skin::current().values().pageBackground);
    EXPECT_EQ(preference("app"), std::nullopt);
    EXPECT_EQ(storeName(), app::secureServiceName(kDefaultApp));
    ASSERT_TRUE(users()->user());
    EXPECT_EQ(users()->user()->name, QStringLiteral("admin@example.com"));
}

// A host typed without TLS is used only once the user agrees; a typed host that answers becomes the
// override and the base URL, and stays the base URL after the discovery that follows.
TEST_F(IdentitySwitchTest, AHostWithoutTlsIsProbedOnlyAfterConsentAndThenKept)
{
    app::DiagnosticsPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    const QString healthy = qs(hosts.healthy());
    apply(panel, healthy, kDefaultApp, false);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(waitUntil([&] { return !panel->actionRunning(); }));
    settle();
    EXPECT_EQ(app::HostRegistry::instance().hostStatusOf(healthy), std::nullopt) << "declined: never probed";
    EXPECT_EQ(preference("host"), std::nullopt);

    apply(panel, healthy, kDefaultApp, true);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(waitUntil([&] { return preference("host") == std::optional(healthy); }, std::chrono::seconds(30)));
    EXPECT_EQ(app::HostRegistry::instance().baseUrl(), healthy);
    EXPECT_EQ(app::AppIdentity::app(), kDefaultApp);
    // The healthy host serves no configuration: the identity part fails and says so; the host stays.
    app::AppDialog *dialog = waitDialog(std::chrono::seconds(40));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(app::HostRegistry::instance().baseUrl(), healthy);
    EXPECT_EQ(preference("host"), std::optional(healthy));
}

// The form is drawn for administrators only, but the role is checked again when the action runs.
TEST_F(IdentitySwitchTest, SomeoneWhoIsNotAnAdministratorIsRefusedAndNothingChanges)
{
    startRoot("vesk");
    signInAs(kStaffRoles[1]);
    app::AboutPage *page = openAbout();
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->diagnosticsPanel());
    auto *panel = new app::DiagnosticsPanel(nullptr, app::uiIdentitySwitchDependencies(), page);
    panel->show();
    panel->hostField()->setText(qs(hosts.healthy()));
    panel->appIdField()->setText(kSecondApp);
    panel->applyHostOverride();
    app::AppDialog *refused = waitDialog();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(textOf(refused).contains(app::translate(QStringLiteral("brain_admin_required"))));
    settle();
    EXPECT_FALSE(root->window()->findChild<app::ConfirmDialog *>()) << "not even asked about the host";
    EXPECT_EQ(app::HostRegistry::instance().hostStatusOf(qs(hosts.healthy())), std::nullopt);
    EXPECT_EQ(app::AppIdentity::app(), kDefaultApp);
    EXPECT_EQ(preference("app"), std::nullopt);
    EXPECT_EQ(preference("host"), std::nullopt);
    EXPECT_EQ(storeName(), app::secureServiceName(kDefaultApp));
}

}  // namespace
}  // namespace mirrow::test
