// The whole program in one process (bootstrap, root view, first screen, the host's plug-ins, the fakes) with
// the background job's period cut to under a second, so that job after job runs in its own thread while the
// user switches the tunnel and opens pages. The UI's services, its log and its boot stage must come through
// untouched.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimer>

#include "api/api_client.h"
#include "api/hosts/host_registry.h"
#include "api/session/user.h"
#include "api/session/user_model.h"
#include "background/background_scheduler.h"
#include "core/analytics/analytics_service.h"
#include "core/app_engine.h"
#include "core/boot_stage.h"
#include "core/prefs/preferences_store.h"
#include "core/router/router.h"
#include "core/router/store_providers.h"
#include "core/secure/secure_store.h"
#include "core/service_locator.h"
#include "e2e/stack_driving.h"
#include "e2e/stack_fixture.h"
#include "engine_view.h"
#include "support/run_task.h"
#include "ui/home/home_page.h"
#include "ui/root_app.h"
#include "vpn/vpn_controller.h"

using namespace mirrow;
using namespace std::chrono_literals;
using test::runTask;
using test::spinUntil;

namespace {

// Short enough that several jobs overlap each connect and each page, long enough that the UI still gets
// most of the machine.
constexpr int kJobPeriodMs = 400;
// Jobs that must have ended, each without failing, before the run stops.
constexpr int kJobsToSee = 10;
// The pages opened over the first screen, again and again.
const QStringList kPages{"nodes", "menu", "setting", "languages", "about", "faq", "routingMode", "store"};
const QByteArray kProductionHeader = "----------PROD LOGS----------";
// The API client's network threads alive: the UI's, and one more for each job whose services outlived it.
// (The total thread count also moves with the shared pool's workers, so it shows nothing here.)
long networkThreads()
{
    long count = 0;
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "api-network")
            ++count;
    }
    return count;
}

}  // namespace

namespace {

TEST(BackgroundRuns, JobsInTheirOwnContextLeaveTheRunningProgramAlone)
{
    e2e::Stack stack(false);
    stack.addDeploymentSettings("[background]\njobPeriodMs=" + QByteArray::number(kJobPeriodMs) + "\n");
    const QString error = stack.start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    auto *root = qobject_cast<app::RootApp *>(app::AppEngine::view()->rootWidget());
    ASSERT_NE(root, nullptr);
    // The first screen: the home page, in the shell's navigator; pages are pushed over it there, as its
    // buttons do.
    ASSERT_TRUE(spinUntil([&] { return root->findChild<app::HomePage *>() != nullptr; }, 30s)) << "the home screen";
    app::Router *router = app::Router::of(root->findChild<app::HomePage *>());
    ASSERT_NE(router, nullptr);
    // A signed-in user (a guest): each job loads the stored session into a user model of its own.
    auto *users = app::readStore<app::UserModel>(root->findChild<app::HomePage *>());
    ASSERT_NE(users, nullptr);
    runTask(users->continueAsGuest(), 30s);
    // What acts for the UI's session (the configuration request, the host report) reads it.
    const std::optional<app::User> &acting = app::HostRegistry::instance().sessionUser();
    ASSERT_TRUE(acting.has_value()) << "the guest session is installed";
    const QString token = acting->token;
    auto *scheduler = root->findChild<app::BackgroundScheduler *>();
    ASSERT_NE(scheduler, nullptr) << "the root view runs the jobs";
    int ended = 0;
    int failed = 0;
    QObject::connect(scheduler, &app::BackgroundScheduler::jobFinished, [&](bool jobFailed) {
        ++ended;
        failed += jobFailed ? 1 : 0;
    });

    // What the UI context holds: each job must build its own and leave these as they are.
    auto &locator = app::ServiceLocator::instance();
    const auto api = locator.get<app::ApiClient>();
    const auto preferences = locator.get<app::PreferencesStore>();
    const auto analytics = locator.get<app::AnalyticsService>();
    const auto secure = locator.get<app::SecureStore>();
    const auto vpn = locator.get<app::VpnController>();
    const QString baseUrl = app::HostRegistry::instance().baseUrl();
    const std::optional<double> stage = app::BootStage::value();
    const QString log = stack.path("home/data/Quenlark/MirrowVPN/logs.txt");
    qint64 logSize = QFile(log).size();
    bool logShrank = false;

    const long networkThreadsBefore = networkThreads();
    int cycles = 0;
    while (ended < kJobsToSee && cycles < 100) {
        // Every job finds the configuration due, so each one asks the service with its own client.
        runTask(preferences->prefsSetString(QStringLiteral("nextConfig"), QStringLiteral("2000-01-01T00:00:00.000Z")), 10s);
        ASSERT_TRUE(e2e::switchTunnel(*vpn, true)) << "cycle " << cycles;
        for (const QString &page : kPages)
            ASSERT_EQ(e2e::visitPage(*router, page).toStdString(), "") << "cycle " << cycles;
        ASSERT_TRUE(e2e::switchTunnel(*vpn, false)) << "cycle " << cycles;
        const qint64 size = QFile(log).size();
        logShrank = logShrank || size < logSize;
        logSize = size;
        ++cycles;
    }
    // No further job; the last one ends (with what it started) before the checks.
    scheduler->timer()->stop();
    spinUntil([&] { return !scheduler->running(); }, 70s);

    EXPECT_GE(ended, kJobsToSee) << "jobs ended while the program was used";
    EXPECT_EQ(networkThreads(), networkThreadsBefore) << "each job's services end with its thread";
    EXPECT_EQ(failed, 0) << "jobs whose services could not start";
    EXPECT_EQ(locator.get<app::ApiClient>(), api);
    EXPECT_EQ(locator.get<app::PreferencesStore>(), preferences);
    EXPECT_EQ(locator.get<app::AnalyticsService>(), analytics);
    EXPECT_EQ(locator.get<app::SecureStore>(), secure);
    EXPECT_EQ(locator.get<app::VpnController>(), vpn);
    EXPECT_EQ(app::HostRegistry::instance().baseUrl(), baseUrl);
    ASSERT_TRUE(app::HostRegistry::instance().sessionUser().has_value());
    EXPECT_EQ(app::HostRegistry::instance().sessionUser()->token, token) << "the UI's session is its own";
    EXPECT_EQ(app::BootStage::value(), stage) << "the start's last stage stays what the crash screen shows";

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_FALSE(logShrank) << "the log was emptied while the program ran";
    EXPECT_EQ(text.count(kProductionHeader), 1) << "the log was set up once";
    EXPECT_TRUE(preferences->prefsGetString(QStringLiteral("backgroundLastRun")).has_value());

    // The tunnel still answers the UI's controller: a job never took its channel.
    ASSERT_TRUE(e2e::switchTunnel(*vpn, true));
    ASSERT_TRUE(e2e::switchTunnel(*vpn, false));
}

}  // namespace
