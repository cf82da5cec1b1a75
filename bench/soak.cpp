// Soak run: the whole program in this process (the host's window and plug-ins, the app's bootstrap, root
// view and home screen) against the fakes (service, helper, core) for a given time, with the background
// job, the configuration refresh's ticks and the home screen's status timer on short periods, while a
// signed-in guest connects, disconnects and opens pages in a loop. bench/soak.sh runs it and counts crashes.
//
//   soak [--minutes=120] [--sample-minutes=10] [--job-period-ms=5000] [--config-tick-ms=5000]
//        [--status-ms=5000]
//
// Prints one "soak start ..." line once the first cycle is done (what a first use fills once is not
// growth), a "soak sample ..." line every sample period, and a "soak end ..." line: resident memory (MB),
// open file descriptors, threads, and the cycles, page visits and background jobs so far (failed jobs
// too). Exits 0 when every cycle ended as asked, else 1.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <cstring>

#include "api/session/user_model.h"
#include "background/background_scheduler.h"
#include "core/app_engine.h"
#include "core/prefs/preferences_store.h"
#include "core/router/store_providers.h"
#include "core/service_locator.h"
#include "e2e/stack_driving.h"
#include "e2e/stack_fixture.h"
#include "engine_view.h"
#include "ui/home/home_page.h"
#include "ui/root_app.h"

using namespace mirrow;
using namespace std::chrono_literals;

namespace {

// The pages opened over the home screen each cycle.
const QStringList kPages{"nodes", "menu", "setting", "languages", "about", "faq", "routingMode", "store"};

struct Options {
    double minutes = 120;
    double sampleMinutes = 10;
    int jobPeriodMs = 5000;
    int configTickMs = 5000;
    int statusMs = 5000;
};

Options parse(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const QString value = argument.section(QLatin1Char('='), 1);
        if (argument.startsWith("--minutes="))
            options.minutes = value.toDouble();
        else if (argument.startsWith("--sample-minutes="))
            options.sampleMinutes = value.toDouble();
        else if (argument.startsWith("--job-period-ms="))
            options.jobPeriodMs = value.toInt();
        else if (argument.startsWith("--config-tick-ms="))
            options.configTickMs = value.toInt();
        else if (argument.startsWith("--status-ms="))
            options.statusMs = value.toInt();
    }
    return options;
}

long statusField(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(qstrlen(name)).trimmed().split(' ').value(0).toLong();
    return -1;
}

struct Counts {
    long cycles = 0;
    long visits = 0;
    int jobs = 0;
    int failedJobs = 0;
};

void print(const char *when, const Counts &counts, double elapsedMinutes)
{
    const long fds = long(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
    std::printf("soak %s minutes=%.1f rss_mb=%.1f fds=%ld threads=%ld cycles=%ld visits=%ld jobs=%d failed_jobs=%d\n",
                when, elapsedMinutes, statusField("VmRSS:") / 1024.0, fds, statusField("Threads:"), counts.cycles,
                counts.visits, counts.jobs, counts.failedJobs);
    std::fflush(stdout);
}

int run(const Options &options)
{
    e2e::Stack stack(false);
    stack.addDeploymentSettings("[background]\njobPeriodMs=" + QByteArray::number(options.jobPeriodMs) +
                                "\n[config]\ntickPeriodMs=" + QByteArray::number(options.configTickMs) +
                                "\n[home]\nstatusIntervalMs=" + QByteArray::number(options.statusMs) + "\n");
    if (const QString error = stack.start(); !error.isEmpty()) {
        std::fprintf(stderr, "soak: %s\n", qPrintable(error));
        return 1;
    }
    auto *root = qobject_cast<app::RootApp *>(app::AppEngine::view()->rootWidget());
    if (!root || !test::spinUntil([&] { return root->findChild<app::HomePage *>() != nullptr; }, 30s)) {
        std::fprintf(stderr, "soak: no home screen\n");
        return 1;
    }
    auto *home = root->findChild<app::HomePage *>();
    app::Router *router = app::Router::of(home);
    auto *users = app::readStore<app::UserModel>(home);
    auto *scheduler = root->findChild<app::BackgroundScheduler *>();
    if (!router || !users || !scheduler) {
        std::fprintf(stderr, "soak: the home screen has no router, user model or job scheduler\n");
        return 1;
    }
    test::runTask(users->continueAsGuest(), 30s);
    Counts counts;
    QObject::connect(scheduler, &app::BackgroundScheduler::jobFinished, [&](bool failed) {
        ++counts.jobs;
        counts.failedJobs += failed ? 1 : 0;
    });
    auto &locator = app::ServiceLocator::instance();
    auto vpn = locator.get<app::VpnController>();
    auto preferences = locator.get<app::PreferencesStore>();

    QElapsedTimer clock;
    clock.start();
    const auto minutes = [&] { return clock.elapsed() / 60000.0; };
    double nextSample = options.sampleMinutes;
    bool started = false;
    while (minutes() < options.minutes) {
        // Each job finds the configuration due, so it asks the service with its own client.
        test::runTask(preferences->prefsSetString(QStringLiteral("nextConfig"), QStringLiteral("2000-01-01T00:00:00.000Z")), 10s);
        if (!e2e::switchTunnel(*vpn, true) || !e2e::switchTunnel(*vpn, false)) {
            std::fprintf(stderr, "soak: the tunnel did not switch in cycle %ld\n", counts.cycles);
            print("end", counts, minutes());
            return 1;
        }
        for (const QString &page : kPages) {
            if (const QString error = e2e::visitPage(*router, page); !error.isEmpty()) {
                std::fprintf(stderr, "soak: %s in cycle %ld\n", qPrintable(error), counts.cycles);
                print("end", counts, minutes());
                return 1;
            }
            ++counts.visits;
        }
        ++counts.cycles;
        if (!started) {
            started = true;
            print("start", counts, minutes());
        }
        if (minutes() >= nextSample) {
            print("sample", counts, minutes());
            nextSample += options.sampleMinutes;
        }
    }
    test::spinUntil([&] { return !scheduler->running(); }, 30s);
    print("end", counts, minutes());
    return counts.failedJobs == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    return run(parse(argc, argv));
}
