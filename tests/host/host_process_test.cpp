#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include "support/loopback_deployment.h"
#include "support/stand_in_helper.h"

// The real MirrowVPN binary, started as a user would, on the offscreen platform.
namespace {

// The fake helper lies beside the other tools; the product's bundle carries none.
QString helperBinary() { return QStringLiteral(MIRROW_TOOLS_DIR "/fake-helper"); }

void ownerOnly(const QString &folder)
{
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The program in a bundle of the test's own, whose stand-in file names the test's helper folders: the
// build's bundle with its executables copied (a program finds its bundle where its executable really lies)
// and everything else linked.
QString hostBinary(const QTemporaryDir &home)
{
    const QDir build(QStringLiteral(MIRROW_BUNDLE_DIR "/Contents"));
    const QString contents = home.filePath("bundle/Contents");
    const QString program = contents + "/MacOS/MirrowVPN";
    if (QFile::exists(program))
        return program;
    QDir().mkpath(contents);
    for (const QString &entry : build.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry == "MacOS" || entry == "Resources") {
            QDir().mkpath(contents + "/" + entry);
            const QDir folder(build.filePath(entry));
            for (const QFileInfo &file : folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
                const QString to = contents + "/" + entry + "/" + file.fileName();
                const bool copied = file.isExecutable() && file.isFile() && !file.fileName().endsWith(".so")
                                        ? QFile::copy(file.filePath(), to)
                                        : QFile::link(file.filePath(), to);
                EXPECT_TRUE(copied) << to.toStdString();
            }
        } else {
            EXPECT_TRUE(QFile::link(build.filePath(entry), contents + "/" + entry)) << entry.toStdString();
        }
    }
    EXPECT_TRUE(mirrow::test::writeStandInHelper(contents, {home.filePath("helper-run"), {}, home.filePath("helper-install")}));
    return program;
}

// Reads what a process printed until `text` shows up or the limit passes.
bool waitForOutput(QProcess &process, QByteArray &output, const QByteArray &text, int limitMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!output.contains(text) && clock.elapsed() < limitMs) {
        process.waitForReadyRead(100);
        output += process.readAll();
    }
    return output.contains(text);
}

QProcessEnvironment isolatedEnvironment(const QTemporaryDir &home)
{
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    // The service is one nobody answers on this machine's loopback: nothing leaves it, not even a name
    // lookup of the service's hosts.
    env.insert("MIRROW_FAKE_SERVICE_URL", QStringLiteral("http://%1").arg(mirrow::test::kNobodyOnLoopback));
    // So are the public-address services, which a start from scratch asks.
    if (mirrow::test::writeLoopbackDeployment(QStringLiteral(MIRROW_BUNDLE_DIR "/Contents/Resources/deployment.ini"),
                                              home.filePath("deployment.ini")))
        env.insert("MIRROW_SETTINGS", home.filePath("deployment.ini"));
    else
        ADD_FAILURE() << "no deployment settings for the test's start";
    // Each test has its own runtime folder, so no program of another test (or of the user) answers there.
    ownerOnly(home.filePath("run"));
    env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    // The helper of these tests runs as the user, from folders of the test.
    ownerOnly(home.filePath("helper-run"));
    ownerOnly(home.filePath("helper-install"));
    // Installed already: the start-up reaches an installed helper, and never installs one itself.
    QFile installed(home.filePath("helper-install/com.brindwell.app.helper"));
    if (installed.open(QIODevice::WriteOnly))
        installed.write("installed");
    return env;
}

QStringList helperCalls(const QTemporaryDir &home)
{
    QStringList methods;
    QFile log(home.filePath("helper-calls.jsonl"));
    if (log.open(QIODevice::ReadOnly))
        for (const QByteArray &line : log.readAll().split('\n'))
            if (!line.isEmpty())
                methods.append(QJsonDocument::fromJson(line).object().value("method").toString());
    return methods;
}

// The program in helper mode with the fake helper beside it, once its start-up reached the helper.
struct RunningProgram {
    explicit RunningProgram(const QStringList &helperArguments)
    {
        helper.start(helperBinary(), QStringList{"--socket-dir", home.filePath("helper-run"), "--log",
                                                 home.filePath("helper-calls.jsonl")} +
                                         helperArguments);
        host.setProcessEnvironment(isolatedEnvironment(home));
        host.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~RunningProgram()
    {
        for (QProcess *process : {&host, &helper}) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    bool start()
    {
        // The program looks for the helper once at its start: the helper listens before that.
        QByteArray helperOutput;
        if (!helper.waitForStarted(5000) || !waitForOutput(helper, helperOutput, "listening on"))
            return false;
        host.start(hostBinary(home), {});
        if (!host.waitForStarted(5000))
            return false;
        for (int i = 0; i < 200 && !helperCalls(home).contains("access"); ++i) {
            host.waitForReadyRead(100);
            output += host.readAll();
        }
        return helperCalls(home).contains("access");
    }

    QTemporaryDir home;
    QProcess helper;
    QProcess host;
    QByteArray output;
};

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

}  // namespace

namespace {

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
