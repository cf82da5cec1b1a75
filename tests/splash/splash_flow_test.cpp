// The splash road from the program's start to its first screen, host reacquisition and the host-failed
// dialog, with the real root view, router, pipeline and discovery against the fake service.
#include "splash_fixture.h"

namespace mirrow::test {
namespace {

// A returning start as the program makes it: the configuration's timer and the work put off until the
// first frame, discovery confirming the saved host, the splash's initial data. Each of the start's data is
// asked for once; region names once per language.
TEST_F(SplashFlowTest, AWholeStartAsksForTheConfigurationAndTheNodeListsOnce)
{
    fake::addConfigEndpoints(service, std::make_shared<fake::ConfigEndpointState>());
    fake::addCatalogueEndpoints(service, std::make_shared<fake::CatalogueEndpointState>());
    ASSERT_TRUE(runTask(preferences->prefsSetBool("privacyPolicyAgreed", true)));
    app::HostRegistry::instance().setHostConfirmed(false);
    engine::afterFirstFrame([this] { app::startRemoteConfig(configRefresh()); });
    start();
    engine::watchFirstFrame(root.get());
    ASSERT_TRUE(reachedHome());
    // What the start put off and the refreshes it started have all ended.
    spinUntil([] { return false; }, std::chrono::milliseconds(engine::kFirstFrameFallbackMs + 1500));

    EXPECT_GE(service.callCount("/api/v3/ping"), 1u);
    for (const char *path : {"/api/v3/configurations", "/api/v3/node/get", "/api/v3/node/region/miscellaneous"})
        EXPECT_EQ(service.callCount(path), 1u) << path;
    std::map<std::string, int> namesByLanguage;
    for (const auto &call : service.calls())
        if (call.endpoint == "/api/v3/node/region")
            ++namesByLanguage[call.fields.find("lang") ? call.fields.find("lang")->text() : std::string()];
    EXPECT_EQ(namesByLanguage.count("en"), 1u);
    for (const auto &[language, count] : namesByLanguage)
        EXPECT_EQ(count, 1) << language;
}

TEST_F(SplashFlowTest, FirstStartAsksConsentUntilAgreedThenOpensHomeAndTidiesUp)
{
    ASSERT_TRUE(runTask(preferences->prefsSetString("homeNoticePopupCount", "2")));
    ASSERT_TRUE(runTask(preferences->prefsSetString("oldPopupCounter", "5")));
    const qint64 now = QDateTime::currentDateTimeUtc().toMSecsSinceEpoch();
    const qint64 hour = 3600 * 1000;
    const QJsonObject pending{{"recent", QJsonObject{{"attempt", 1}, {"transactionDate", double(now - 71 * hour)}}},
                              {"old", QJsonObject{{"attempt", 1}, {"transactionDate", double(now - 73 * hour)}}}};
    ASSERT_TRUE(runTask(app::secureWrite("pendingTransactions", QString::fromUtf8(QJsonDocument(pending).toJson()))));
    presenter->answers = {false, false, true};  // declined twice: the dialog comes straight back

    start();
    if (root->findChild<app::LoadingPage *>())
        screenshot(root.get(), QStringLiteral("splash_loading"));
    ASSERT_TRUE(reachedHome());
    EXPECT_EQ(presenter->count(privacyTitle()), 3);
    for (const auto &request : presenter->shown) {
        if (request.title == privacyTitle()) {
            EXPECT_FALSE(request.showCancel);  // no decline button
        }
    }
    EXPECT_EQ(preferences->prefsGetBool("privacyPolicyAgreed"), true);
    EXPECT_TRUE(preferences->prefsContainsKey("appInstallTime"));
    EXPECT_TRUE(preferences->prefsContainsKey("appLaunchTime"));
    EXPECT_EQ(events("first_open_custom"), 1);
    ASSERT_TRUE(spinUntil([&] { return events("app_launch_custom") == 1; }));
    // Only the agreement brings the launch ad and the notifications (set up before the consent is stored);
    // the permission is checked once, before the first page.
    EXPECT_EQ(splashNeighbours.adRegions, QStringList{"launch"});
    EXPECT_EQ(splashNeighbours.notificationInits, QList<bool>{true});
    EXPECT_EQ(splashNeighbours.permissionChecks, 1);

    // Tidied after the first screen: unlisted preferences gone, listed ones kept, old purchases dropped.
    ASSERT_TRUE(spinUntil([&] { return !preferences->prefsContainsKey("oldPopupCounter"); }));
    EXPECT_TRUE(preferences->prefsContainsKey("homeNoticePopupCount"));
    ASSERT_TRUE(spinUntil([&] {
        const auto left = runTask(app::secureReadJson("pendingTransactions"));
        return left && left->toObject().keys() == QStringList{"recent"};
    }));

    // The device registered as new; the version is stored once the service accepted it.
    ASSERT_TRUE(spinUntil([&] { return preferences->prefsContainsKey("version"); }));
    {
        std::lock_guard lock(devices->mutex);
        ASSERT_EQ(devices->registrations.size(), 1u);
        EXPECT_EQ(devices->registrations[0].type, "new");
        EXPECT_EQ(devices->registrations[0].uuid.size(), 32u);
    }
    EXPECT_EQ(events("first_open_hub_connected_new"), 1);

    // The next start: no install event, no consent dialog, the registration without a type.
    const int dialogs = int(presenter->shown.size());
    restart();
    ASSERT_TRUE(reachedHome());
    EXPECT_EQ(events("first_open_custom"), 1);
    EXPECT_EQ(int(presenter->shown.size()), dialogs);
    ASSERT_TRUE(spinUntil([&] {
        std::lock_guard lock(devices->mutex);
        return devices->registrations.size() == 2;
    }));
    std::lock_guard lock(devices->mutex);
    EXPECT_FALSE(devices->registrations[1].hasType);
}

// The secure storage does not answer at all (no Secret Service on the bus): the start goes through to the
// home screen, and the user reads there, once, why they show as a guest.
TEST_F(SplashFlowTest, AStoreThatDoesNotAnswerIsToldOnTheFirstPageOnce)
{
    ASSERT_TRUE(runTask(preferences->prefsSetBool("privacyPolicyAgreed", true)));
    platform.secureStorage->failures = -1;
    start();
    ASSERT_TRUE(reachedHome());
    const auto told = [&] {
        int shown = 0;
        for (auto *dialog : root->findChildren<app::AppDialog *>())
            if (dialog->isVisible() && dialog->parentWidget() &&
                dialog->parentWidget()->objectName() == QLatin1String("popupLayer") &&
                dialog->window() == root.get() &&
                dialog->findChildren<QLabel *>().size() > 0) {
                for (auto *label : dialog->findChildren<QLabel *>())
                    if (label->text() == app::translate(QStringLiteral("secure_storage_unreadable_title")))
                        ++shown;
            }
        return shown;
    };
    EXPECT_TRUE(spinUntil([&] { return told() == 1; }, std::chrono::seconds(10))) << "the user is told why";
    screenshot(root.get(), QStringLiteral("splash_secure_storage_unreadable"));
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(told(), 1) << "once";
    platform.secureStorage->failures = 0;
}

TEST_F(SplashFlowTest, AllHostsDownEndsInTheHostFailedDialogAfterTheNetworkWait)
{
    ASSERT_TRUE(runTask(preferences->prefsSetBool("privacyPolicyAgreed", true)));
    presenter->answers = {QVariant()};  // closed with its close icon: nothing runs after it
    loseEveryHostWithoutNetwork();

    start();
    ASSERT_TRUE(reachedHome());
    const QString failedTitle = app::translate(QStringLiteral("host_get_failed_title"));
    ASSERT_TRUE(spinUntil([&] { return presenter->count(failedTitle) == 1; }, std::chrono::seconds(30)));
    const auto dialog = *std::find_if(presenter->shown.begin(), presenter->shown.end(),
                                      [&](const auto &r) { return r.title == failedTitle; });
    EXPECT_FALSE(dialog.paragraphs.isEmpty());
    // A connection failure in helper mode offers the repair, with a close icon.
    EXPECT_EQ(dialog.buttonLabel, app::translate(QStringLiteral("repair_network")));
    EXPECT_TRUE(dialog.showCloseIcon);
}

// Choosing the repair in the host-failed dialog runs the tunnel's network repair.
TEST_F(SplashFlowTest, HostFailedRepairChoiceRunsTheRepair)
{
    ASSERT_TRUE(runTask(preferences->prefsSetBool("privacyPolicyAgreed", true)));
    auto channel = std::make_shared<ScriptedVpnChannel>();
    channel->hold("repair_network");
    app::ServiceLocator::instance().registerSingleton<app::VpnController>(std::make_shared<app::VpnController>(app::VpnDependencies{channel, app::activeNodeChoice(), app::kitVpnPresenter()}));
    presenter->answers = {QVariant(true)};
    loseEveryHostWithoutNetwork();

    start();
    ASSERT_TRUE(reachedHome());
    EXPECT_TRUE(spinUntil([&] { return channel->count("repair_network") == 1; }, std::chrono::seconds(30)))
        << "calls: " << channel->calls.join(", ").toStdString();
}

// Notifications switched off on this desktop: the start shows the dialog that says so and goes on to the
// first screen only once it is closed.
TEST_F(SplashFlowTest, NotificationsOffShowTheirDialogAndTheStartWaitsForIt)
{
    auto notifications = std::make_shared<FakeLocalNotifications>();
    notifications->permission = false;
    platform::registry().provide<platform::LocalNotifications>(notifications);
    appNotifications = true;
    ASSERT_TRUE(runTask(preferences->prefsSetBool("privacyPolicyAgreed", true)));
    start();
    const auto openBox = []() -> QMessageBox * {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
                return box;
        return nullptr;
    };
    QMessageBox *box = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (box = openBox()) != nullptr; }, std::chrono::seconds(20)));
    EXPECT_EQ(box->windowTitle(), app::translate(QStringLiteral("notification_permission_dialog_title")));
    spinUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(app::appInitialized().isSet()) << "the start waits for the dialog";
    box->buttons().value(0)->click();
    EXPECT_TRUE(reachedHome());
    app::resetNotificationsForTests();
}

TEST_F(SplashFlowTest, BrainResetReacquiresTheHostAndReturnsToTheDefaults)
{
    ASSERT_TRUE(runTask(preferences->prefsSetBool("privacyPolicyAgreed", true)));
    start();
    ASSERT_TRUE(reachedHome());
    app::AppIdentity::setApp(QStringLiteral("other"));
    ASSERT_TRUE(runTask(preferences->prefsSetString("host", "https://admin.example")));
    ASSERT_TRUE(runTask(preferences->prefsSetBool("hideRouteModeTip", true)));
    const int turnOffs = neighbours.turnOffs;
    const int dialogs = int(presenter->shown.size());

    app::ReacquireOptions reset;
    reset.hostGet = false;
    auto running = app::reacquireHost(splashDependencies(), reset);
    EXPECT_TRUE(app::reacquireBusy());
    runTask(app::reacquireHost(splashDependencies()));  // a second one while busy returns at once
    ASSERT_TRUE(spinUntil([&] { return !app::reacquireBusy(); }, std::chrono::seconds(20)));

    ASSERT_FALSE(presenter->shown.isEmpty());
    EXPECT_EQ(app::AppIdentity::app(), "vesk") << presenter->shown.last().title.toStdString() << " / "
                                               << presenter->shown.last().paragraphs.value(0).text.toStdString();
    EXPECT_FALSE(preferences->prefsContainsKey("host"));
    EXPECT_FALSE(preferences->prefsContainsKey("hideRouteModeTip"));
    EXPECT_GT(neighbours.turnOffs, turnOffs);
    // Under its overlay, gone before the dialog; back on the default app id, the default theme.
    EXPECT_EQ(splashNeighbours.overlaysShown, 1);
    EXPECT_EQ(splashNeighbours.overlaysDismissed, 1);
    EXPECT_EQ(splashNeighbours.defaultThemes, 1);
    EXPECT_TRUE(app::HostRegistry::instance().hostConfirmed());
    ASSERT_EQ(int(presenter->shown.size()), dialogs + 1);  // the success dialog, not silent
    EXPECT_EQ(presenter->shown.last().title, app::translate("brain_reset_success_title", QString()));
}

TEST_F(SplashFlowTest, MenuPageListsTheSideMenuAndSignsIn)
{
    ASSERT_TRUE(runTask(preferences->prefsSetBool("privacyPolicyAgreed", true)));
    start();
    ASSERT_TRUE(reachedHome());
    const auto closed = root->router()->push(QStringLiteral("/menu"));
    app::MenuPage *page = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (page = root->findChild<app::MenuPage *>()) && page->isVisible(); }));
    // Signed out: the bottom row signs in; every item of the side menu has its row.
    EXPECT_EQ(page->bottomAction(), "login");
    for (const auto &group : app::menuRegions())
        for (const auto &item : group)
            EXPECT_NE(page->findChild<QWidget *>("menu_" + item.value("route").toString()), nullptr)
                << item.value("route").toString().toStdString();
    ASSERT_NE(page->findChild<QWidget *>("route_action"), nullptr);
    screenshot(root.get(), QStringLiteral("menu_page"));
    // The shell carries the bar of the built-in bottom menu only in the skin that has one; in the
    // product's skin the side menu takes its role.
    auto *bar = root->findChild<app::BottomNavBar *>();
    ASSERT_NE(bar, nullptr);
    const bool aliasSkin = dynamic_cast<const app::AliasSkin *>(&app::Skin::current()) != nullptr;
    EXPECT_EQ(bar->count(), aliasSkin ? 5 : 0);
}

// A started program, driven as a user: the side menu's settings row, the routing mode row, a split mode and a
// rule typed in. What the pages chose is stored and reaches the host at the next routing push.
TEST_F(SplashFlowTest, TheSettingsPagesChangeTheModeAndAddARuleThatTheNextPushCarries)
{
    ASSERT_TRUE(runTask(preferences->prefsSetBool("privacyPolicyAgreed", true)));
    ASSERT_TRUE(runTask(preferences->prefsSetInt("routeModePopupCount", 3)));
    auto channel = std::make_shared<ScriptedVpnChannel>();
    SimulatedHost host(*channel);
    auto vpn = std::make_shared<app::VpnController>(app::VpnDependencies{channel, app::activeNodeChoice(), app::kitVpnPresenter()});
    app::ServiceLocator::instance().registerSingleton<app::VpnController>(vpn);
    wireApp();
    start();
    ASSERT_TRUE(reachedHome());
    app::RemoteConfig::instance().derived().routingModes = QJsonObject{{"split_app", false}, {"split_domain", "dynamic"}};
    vpn->applySplitModeConfig();

    const auto visible = [&]<typename T>(T *&found) {
        return spinUntil([&] {
            found = nullptr;
            for (T *widget : root->findChildren<T *>())
                if (widget->isVisible())
                    found = widget;
            return found != nullptr;
        });
    };
    const auto tap = [](QWidget *widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    };
    root->router()->push(QStringLiteral("/menu"));
    app::MenuPage *menu = nullptr;
    ASSERT_TRUE(visible(menu));
    tap(menu->findChild<QWidget *>("menu_setting"));
    app::SettingsPage *settings = nullptr;
    ASSERT_TRUE(visible(settings));
    tap(settings->findChild<QWidget *>("settingRoutingModeRow"));
    app::RoutingModePage *modes = nullptr;
    ASSERT_TRUE(visible(modes));
    tap(modes->findChild<QWidget *>("routingMode_split_proxy_domain_included"));
    app::SplitRulesEditor *editor = nullptr;
    ASSERT_TRUE(visible(editor));
    editor->field()->setText("https://rule.example/path");
    tap(editor->findChild<QWidget *>("addRule"));
    ASSERT_TRUE(spinUntil([&] { return channel->unanswered() == channel->silentCount(); }));

    EXPECT_EQ(preferences->prefsGetBool("globalMode"), false);
    EXPECT_EQ(preferences->prefsGetBool("proxyPreferred"), true);
    EXPECT_EQ(preferences->prefsGetString("splitModeFilter"), "domain_included");
    const QJsonObject stored =
        QJsonDocument::fromJson(preferences->prefsGetString("splitRouteRules").value_or("{}").toUtf8()).object();
    EXPECT_EQ(stored.value("split_proxy_domain_included").toArray().at(0).toObject().value("name"), "rule.example");
    EXPECT_FALSE(channel->lastArguments("set_rules").value("rules").toString().contains("rule")) << "saving pushes nothing";
    runTask(vpn->applyRouting());
    EXPECT_TRUE(channel->lastArguments("set_rules").value("rules").toString().contains("rule"))
        << channel->lastArguments("set_rules").value("rules").toString().toStdString();
    root.reset();
}

}  // namespace
}  // namespace mirrow::test
