#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <httplib.h>

#include "support/open_dialogs.h"
#include "account_auth_endpoints.h"
#include "catalogue_endpoints.h"
#include "fake_node_lists.h"
#include "api/hosts/host_registry.h"
#include "core/analytics/analytics_service.h"
#include "core/config/remote_config.h"
#include "core/i18n/locale_model.h"
#include "core/router/store_providers.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "core/router/route.h"
#include "core/router/router.h"
#include "observability/observability_fakes.h"
#include "platform/connectivity.h"
#include "platform/platform_registry.h"
#include "support/screenshots.h"
#include "session/session_fixture.h"
#include "startup/session_wiring.h"
#include "startup/store_wiring.h"
#include "support/fake_page_neighbours.h"
#include "support/fake_shell.h"
#include "ui/home/home_page.h"
#include "ui/home/home_page_state.h"
#include "ui/root_app.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/dialog_layer.h"
#include "ui/shell/skin/assets.h"
#include "ui/shell/skin/skin.h"
#include "vpn/connect/hive_node.h"
#include "vpn/nodes/nodes_store.h"
#include "ui/shell/dialogs/kit_vpn_presenter.h"
#include "vpn/vpn_wiring.h"
#include "vpn/simulated_host.h"
#include "vpn/vpn_controller.h"

namespace mirrow::test {

// Connectivity whose changes the test sends.
class ScriptedConnectivity final : public platform::Connectivity {
public:
    QList<platform::ConnectionKind> current() const override { return {platform::ConnectionKind::Wifi}; }
    int subscribe(Listener listener) override
    {
        listeners.insert(++m_next, std::move(listener));
        return m_next;
    }
    void unsubscribe(int id) override { listeners.remove(id); }
    void send(const QList<platform::ConnectionKind> &kinds)
    {
        for (const Listener &listener : std::as_const(listeners))
            listener(kinds);
    }
    QHash<int, Listener> listeners;

private:
    int m_next = 0;
};

// The real root view on the home route, over the real user model and pipeline against the fake service
// on 127.0.0.1 (status and guest endpoints), a controller over a simulated host, and the skin of `appId`.
class HomeTest : public SessionTest {
public:
    void SetUp() override
    {
        SessionTest::SetUp();
        fake::addAccountAuthEndpoints(service, auth);
        serveNodeList();
        // A manual country: the node refresh does not wait for the public address lookup, which has no
        // answer here.
        app::LocaleModel::instance().setCountryAutomatic(false);
        app::resetAppNavigation();
        // The program's own wiring: the node store's choice reaches the controller (and the session's token,
        // through the root view's session as the program builds it).
        app::installVpnWiring();
        // The update check and the channel reset run against their own fakes elsewhere.
        pages.startChecks = &pages;
        platform::registry().provide<platform::Connectivity>(connectivity);
        runTask(app::initAnalyticsPlatform());
        auto &locator = app::ServiceLocator::instance();
        locator.registerSingleton<app::AnalyticsService>(std::make_shared<app::AnalyticsService>());
        app::VpnController::overridePacketTunnelPresent(false);
        // As the program's: the root view's node store chooses the node, the kit shows the repair.
        vpn = std::make_shared<app::VpnController>(
            app::VpnDependencies{channel, app::activeNodeChoice(), app::kitVpnPresenter()});
        locator.registerSingleton<app::VpnController>(vpn);
        runTask(preferences->prefsSetBool("privacyPolicyAgreed", true));
    }

    void TearDown() override
    {
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        spinUntil([&] { return channel->unanswered() == channel->silentCount(); });
        vpn.reset();
        app::VpnController::overridePacketTunnelPresent(std::nullopt);
        app::resetAppNavigation();
        app::setCurrentSkin(nullptr);
        app::assets::clearCache();
        app::LocaleModel::instance().setCountryAutomatic(true);
        SessionTest::TearDown();
    }

    void start(const char *appId = "mirrow")
    {
        app::setCurrentSkin(app::createSkin(QString::fromLatin1(appId)));
        app::appInitialized().set();
        root = std::make_unique<app::RootApp>(withShell(pages.rootDependencies(), rootShell()));
        app::connectRootStores(*root);
        root->resize(420, 720);
        root->show();
        ASSERT_TRUE(spinUntil([&] { return page() != nullptr; })) << "the home route never showed";
        // The root view's own session restore and node refresh settle first.
        ASSERT_TRUE(spinUntil([&] { return nodeListAsked() && !api->marks().isInFlight("node_list"); }))
            << "the node list never came";
        settle();
    }

    // The root view's shell: the fake's, unless a test shows the real tours.
    virtual app::ShellDependencies rootShell() { return shell.dependencies(); }

    app::HomePage *page() const { return root ? root->findChild<app::HomePage *>() : nullptr; }
    app::HomePageState &state() const { return page()->state(); }
    app::UserModel &users() const { return *root->stores()->read<app::UserModel>(); }
    app::NodesStore &nodes() const { return *root->stores()->read<app::NodesStore>(); }

    void signIn()
    {
        users().setSession(signedInUser());
        runTask(users().refreshUser());
        ASSERT_TRUE(users().isSignedIn());
    }
    bool nodeListAsked() const
    {
        const std::vector<fake::FakeCall> calls = service.calls();
        return std::any_of(calls.begin(), calls.end(), [](const fake::FakeCall &call) { return call.endpoint == "/api/v3/node/get"; });
    }
    // Chooses the Tokyo node of `type` from the list the service sent, as the node page does.
    void chooseNode(const QString &type = QStringLiteral("vip"))
    {
        const QString region = QStringLiteral("jp_tokyo");
        const QList<app::Node> inRegion = nodes().enabledNodes().value(type).value(region);
        ASSERT_FALSE(inRegion.isEmpty()) << "no " << type.toStdString() << " node in Tokyo";
        ASSERT_TRUE(runTask(nodes().selectNode(type, region, inRegion.first())));
    }
    // The service's node list: one VIP and one free node in Tokyo, with the region's names.
    void serveNodeList()
    {
        fake::addCatalogueEndpoints(service, catalogue);
        // One request a connection: the region-name requests still open at the end do not hold the service's
        // stop for the keep-alive time.
        service.server().set_keep_alive_max_count(1);
        fake::answerNodeCatalogue(*catalogue, fake::homeNodes(), fake::homeRegionNames());
    }
    void setConfig(const QHash<QString, QString> &values)
    {
        app::RemoteConfig::Values all = app::RemoteConfig::instance().values();
        for (auto it = values.begin(); it != values.end(); ++it)
            all.insert(it.key(), it.value());
        app::RemoteConfig::instance().replace(all);
    }

    // The dialogs shown now, oldest first.
    QList<app::AppDialog *> dialogs() const { return openDialogs(root->window()); }
    // The names of the popups shown now, oldest first.
    QStringList popupNames() const
    {
        QStringList names;
        for (app::Navigator *navigator : root->window()->findChildren<app::Navigator *>())
            for (app::Route *popup : navigator->popups())
                names.append(popup->name());
        return names;
    }
    // The newest open dialog shown as the popup named `kind` (any popup when `kind` is empty).
    app::AppDialog *findDialog(const QString &kind) const
    {
        app::AppDialog *found = nullptr;
        for (app::Navigator *navigator : root->window()->findChildren<app::Navigator *>())
            for (app::Route *popup : navigator->popups())
                if ((kind.isEmpty() || popup->name() == kind) && popup->widget())
                    if (auto *dialog = popup->widget()->findChild<app::AppDialog *>(); dialog && app::isInOpenDialogLayer(dialog))
                        found = dialog;
        return found;
    }
    app::AppDialog *waitDialog(const QString &kind = {}, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        app::AppDialog *found = nullptr;
        spinUntil([&] { return (found = findDialog(kind)) != nullptr; }, limit);
        return found;
    }
    app::AppDialog *expectDialog(const QString &kind)
    {
        app::AppDialog *found = waitDialog(kind);
        if (!found)
            ADD_FAILURE() << "no dialog " << kind.toStdString() << "; open: " << popupNames().join(", ").toStdString();
        return found;
    }
    static QString titleOf(app::AppDialog *dialog)
    {
        auto *title = dialog ? dialog->findChild<QLabel *>(QStringLiteral("dialogTitle")) : nullptr;
        return title ? title->text() : QString();
    }
    static QString textOf(app::AppDialog *dialog)
    {
        return dialogParagraphTexts(dialog).join('\n');
    }
    void closeDialogs()
    {
        for (app::AppDialog *dialog : dialogs())
            app::closeDialogLayer(dialog);
        settle();
    }

    QAbstractButton *connectButton() const { return page()->findChild<QAbstractButton *>(QStringLiteral("connectButton")); }
    QString statusLine() const { return page()->findChild<QLabel *>(QStringLiteral("statusLine"))->text(); }
    // Taps the button as a user does, well after any earlier attempt.
    void tapConnect()
    {
        // The clock says a second has passed since the last attempt ended, whatever the real time.
        const QDateTime end = state().lastAttemptEnd();
        const QDateTime at = (end.isValid() ? std::max(end, QDateTime::currentDateTimeUtc()) : QDateTime::currentDateTimeUtc()).addSecs(1);
        state().setClock([at] { return at; });
        QTest::mouseClick(connectButton(), Qt::LeftButton);
    }
    bool waitWord(const char *word, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        return spinUntil([&] { return state().statusWord() == QLatin1String(word); }, limit);
    }
    bool waitIdle() { return spinUntil([&] { return !state().busy(); }, std::chrono::seconds(20)); }
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    QStringList events() const { return recordingAnalytics()->eventNames(); }
    static void screenshot(QWidget *widget, const QString &name) { saveScreenshot(widget, name); }

    std::shared_ptr<fake::CatalogueEndpointState> catalogue = std::make_shared<fake::CatalogueEndpointState>();
    std::shared_ptr<fake::AuthEndpointState> auth = std::make_shared<fake::AuthEndpointState>();
    std::shared_ptr<ScriptedConnectivity> connectivity = std::make_shared<ScriptedConnectivity>();
    std::shared_ptr<ScriptedVpnChannel> channel = std::make_shared<ScriptedVpnChannel>();
    SimulatedHost host{*channel};
    std::shared_ptr<app::VpnController> vpn;
    FakeShell shell;
    // What the home screen reaches; a test changes it before the start.
    FakePageNeighbours pages;
    std::unique_ptr<app::RootApp> root;
};

}  // namespace mirrow::test
