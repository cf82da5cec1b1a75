#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "host/host_program.h"

// The real MirrowVPN binary, started as a user would, on the offscreen platform.
namespace {

using namespace mirrow::test;

TEST(HostProcess, UninstallDriverEndsAtOnceWithoutStarting)
{
    QTemporaryDir home;
    QProcess host;
    host.setProcessEnvironment(isolatedEnvironment(home));
    host.start(hostBinary(home), {"--uninstallDriver"});
    ASSERT_TRUE(host.waitForFinished(10000));
    EXPECT_EQ(host.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(home.filePath("data/Quenlark/MirrowVPN/logs.txt")))
        << "no bootstrap may run before the process ends";
}

TEST(HostProcess, StartsTheAppAndRunsTheBootstrapToTheEnd)
{
    QTemporaryDir home;
    QProcess host;
    host.setProcessEnvironment(isolatedEnvironment(home));
    host.start(hostBinary(home), {});
    ASSERT_TRUE(host.waitForStarted(5000));

    const QString log = home.filePath("data/Quenlark/MirrowVPN/logs.txt");
    QString content;
    for (int i = 0; i < 100 && !content.contains("r()e"); ++i) {
        host.waitForFinished(100);
        QFile file(log);
        if (file.open(QIODevice::ReadOnly))
            content = QString::fromUtf8(file.readAll());
    }
    host.kill();
    host.waitForFinished(5000);
    EXPECT_TRUE(content.contains("r()e")) << content.toStdString() << host.readAllStandardError().toStdString();
}

TEST(HostProcess, ASecondLaunchShowsTheRunningProgramAndEnds)
{
    RunningProgram program({});
    ASSERT_TRUE(program.start()) << program.output.toStdString();

    QProcess second;
    second.setProcessEnvironment(isolatedEnvironment(program.home));
    second.start(hostBinary(program.home), {"--lang=en"});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().contains("handed over to the running program"));

    EXPECT_TRUE(waitForOutput(program.host, program.output, "opened again by a later launch"))
        << program.output.toStdString();
    EXPECT_EQ(program.host.state(), QProcess::Running) << "the first program keeps running";
}

// Quitting in helper mode asks the helper to exit and waits for it, but the program ends within 15 s of the
// request, its own end included.
struct QuitCase {
    const char *name;
    QStringList helperArguments;
    int shortestMs;  // the program really waited for the helper
    int longestMs;
};

class HostQuit : public ::testing::TestWithParam<QuitCase> {};

TEST_P(HostQuit, EndsWhenTheHelperHasExitedOrAfterFifteenSeconds)
{
    const QuitCase &c = GetParam();
    RunningProgram program(c.helperArguments);
    ASSERT_TRUE(program.start()) << program.output.toStdString();

    QElapsedTimer clock;
    clock.start();
    program.host.terminate();  // what the desktop sends at logout
    ASSERT_TRUE(program.host.waitForFinished(30000)) << "the program ended";
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(program.host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.host.exitCode(), 0);
    EXPECT_GE(elapsed, c.shortestMs);
    EXPECT_LE(elapsed, c.longestMs);
    EXPECT_TRUE(helperCalls(program.home).contains("exitHelperWithCompletion")) << "the helper was asked to exit";
}

INSTANTIATE_TEST_SUITE_P(
    HelperMode, HostQuit,
    ::testing::Values(QuitCase{"HelperAnswers", {}, 0, 10000},
                      QuitCase{"SilentHelper", {"--silent", "exitHelperWithCompletion"}, 14000, 15000},
                      // The start-up's own readiness run is still waiting when the quit comes.
                      QuitCase{"HelperSilentToEverything",
                               {"--silent", "exitHelperWithCompletion", "--silent", "getVersionWithCompletion",
                                "--silent", "access"},
                               14000, 15000}),
    [](const ::testing::TestParamInfo<QuitCase> &param) { return std::string(param.param.name); });

// The start-up benchmark's hook: the program prints its ready marker at the first frame of its root view
// and, asked to, ends there by itself.
TEST(HostProcess, TheBenchmarkHookEndsTheProgramAfterItsFirstFrame)
{
    QTemporaryDir home;
    QProcess host;
    auto env = isolatedEnvironment(home);
    env.insert("MIRROW_BENCH_EXIT_AFTER_FIRST_FRAME", "1");
    host.setProcessEnvironment(env);
    host.start(hostBinary(home), {});
    ASSERT_TRUE(host.waitForFinished(60000)) << "the program did not end after its first frame";
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0);
    EXPECT_TRUE(host.readAllStandardOutput().contains("MirrowVPN: ready"));
}

}  // namespace
