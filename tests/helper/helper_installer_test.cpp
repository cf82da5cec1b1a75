// Installing the helper as a system service through the bundle's script: the files, modes and units it
// lays into a temporary root, the service manager's calls (a recording stand-in), the privileged run
// through a stand-in privilege program, and the texts each failure reaches the channels with.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "helper/zpq_xpc.h"
#include "helper_fixture.h"
#include "support/run_task.h"

using namespace mirrow;
using namespace mirrow::host;

namespace {

class HelperInstallTest : public ::testing::Test {
protected:
    // Writes an executable script that plays the privilege program.
    QString privilegeProgram(const QByteArray &body)
    {
        const QString path = world.path("privilege.sh");
        QFile script(path);
        script.open(QIODevice::WriteOnly | QIODevice::Truncate);
        script.write("#!/bin/sh\n" + body + "\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    std::optional<std::optional<XPCError>> install(const HelperSettings &settings)
    {
        QObject context;
        std::optional<std::optional<XPCError>> outcome;
        ZPQXPC(settings).installHelper(&context, [&](std::optional<XPCError> error) { outcome = error; });
        EXPECT_FALSE(outcome.has_value()) << "the outcome never arrives inside the call";
        test::spinUntil([&] { return outcome.has_value(); }, std::chrono::seconds(10));
        return outcome;
    }

    test::HelperWorld world;
};

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The file's permission bits, as `ls -l` shows them.
unsigned modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0U;
}

constexpr unsigned kExecutable = 0755;
constexpr unsigned kReadable = 0644;

TEST_F(HelperInstallTest, InstallsTheHelperAsASystemServiceIntoATemporaryRoot)
{
    // The product's folders, under a root of the test's own.
    HelperSettings settings = world.settings();
    settings.installRoot = world.path("root");
    settings.installFolder = HelperSettings().installFolder;
    settings.unitFolder = HelperSettings().unitFolder;
    settings.socketFolder = HelperSettings().socketFolder;
    const QString program = world.path("root/usr/local/libexec/mirrowvpn/com.brindwell.app.helper");
    const QString socketUnit = world.path("root/etc/systemd/system/com.brindwell.app.helper.socket");
    const QString serviceUnit = world.path("root/etc/systemd/system/com.brindwell.app.helper.service");
    ASSERT_EQ(settings.installPath(), program);

    const auto outcome = install(settings);
    ASSERT_TRUE(outcome.has_value());
    ASSERT_FALSE(outcome->has_value()) << outcome->value().description().toStdString();
    EXPECT_EQ(readAll(program), "#!/bin/sh\n# the helper inside the bundle\n");
    EXPECT_EQ(modeOf(program), kExecutable);
    EXPECT_EQ(modeOf(socketUnit), kReadable);
    EXPECT_EQ(modeOf(serviceUnit), kReadable);

    const QString socket = readAll(socketUnit);
    const QString user = QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name);
    for (const QString &line : {QStringLiteral("ListenStream=/run/com.brindwell.app.helper/com.brindwell.app.helper.sock"),
                                QStringLiteral("SocketUser=") + user, QStringLiteral("SocketMode=0600"),
                                QStringLiteral("WantedBy=sockets.target")})
        EXPECT_TRUE(socket.contains(line + "\n")) << line.toStdString() << " in\n" << socket.toStdString();
    const QString service = readAll(serviceUnit);
    for (const QString &line :
         {QStringLiteral("ExecStart=/usr/local/libexec/mirrowvpn/com.brindwell.app.helper --client-uid ") +
              QString::number(::getuid()),
          QStringLiteral("User=root"), QStringLiteral("Requires=com.brindwell.app.helper.socket"),
          QStringLiteral("NoNewPrivileges=yes"), QStringLiteral("ProtectSystem=yes"),
          QStringLiteral("ProtectHome=read-only"), QStringLiteral("PrivateTmp=yes")})
        EXPECT_TRUE(service.contains(line + "\n")) << line.toStdString() << " in\n" << service.toStdString();
    EXPECT_EQ(world.serviceManagerCalls(),
              (QStringList{"daemon-reload", "enable --now com.brindwell.app.helper.socket"}));

    // A reinstall (after a version mismatch) replaces the helper and restarts the service on it.
    QFile bundled(world.bundledHelper());
    ASSERT_TRUE(bundled.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bundled.write("newer");
    bundled.close();
    ASSERT_TRUE(install(settings).value() == std::nullopt);
    EXPECT_EQ(readAll(program), "newer");
    EXPECT_EQ(modeOf(program), kExecutable);
    EXPECT_EQ(world.serviceManagerCalls(),
              (QStringList{"daemon-reload", "enable --now com.brindwell.app.helper.socket", "daemon-reload",
                           "enable --now com.brindwell.app.helper.socket", "restart com.brindwell.app.helper.service"}));
}

TEST_F(HelperInstallTest, TheGeneratedUnitsPassSystemdsOwnCheck)
{
    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    if (analyze.isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed here";
    // The unit files name real paths here, so the check can look at the program they start.
    HelperSettings settings = world.settings();
    ASSERT_TRUE(install(settings).value() == std::nullopt);
    QProcess verify;
    verify.setProcessChannelMode(QProcess::MergedChannels);
    verify.start(analyze, {"verify", QDir(world.unitFolder()).filePath("com.brindwell.app.helper.socket"),
                           QDir(world.unitFolder()).filePath("com.brindwell.app.helper.service")});
    ASSERT_TRUE(verify.waitForFinished(60000));
    const QString said = QString::fromLocal8Bit(verify.readAll());
    EXPECT_EQ(verify.exitCode(), 0) << said.toStdString();
    EXPECT_FALSE(said.contains("com.brindwell.app.helper")) << said.toStdString();
}

TEST_F(HelperInstallTest, ThePrivilegedStepsRunOnceThroughThePrivilegeProgramWithoutAShell)
{
    HelperSettings settings = world.settings();
    settings.elevation = platform::Elevation::Always;
    const QString argumentsFile = world.path("arguments.txt");
    settings.privilegeProgram =
        privilegeProgram("printf '%s\\n' \"$@\" > '" + argumentsFile.toUtf8() + "'\nexec \"$@\"");
    const auto outcome = install(settings);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->has_value()) << outcome->value().description().toStdString();
    EXPECT_TRUE(QFileInfo(settings.installPath()).isExecutable());

    const QStringList lines = readAll(argumentsFile).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), settings.installScript);
    EXPECT_EQ(lines.mid(1), settings.installerSettings().scriptArguments());
    EXPECT_EQ(world.serviceManagerCalls().size(), 2) << "reloaded and enabled once";
}

struct FailureCase {
    const char *name;
    const char *script;  // body of the privilege program; null: there is none
    bool bundledHelperMissing;
    const char *description;  // the start of the channel's message
};

class HelperInstallFailureText : public HelperInstallTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HelperInstallFailureText, ReportsTheInstallationErrorText)
{
    const FailureCase c = GetParam();
    HelperSettings settings = world.settings();
    settings.elevation = platform::Elevation::Always;
    settings.privilegeProgram = c.script ? privilegeProgram(c.script) : world.path("no-such-program");
    if (c.bundledHelperMissing)
        QFile::remove(world.bundledHelper());
    const auto outcome = install(settings);
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ(outcome->value().kind(), XPCError::Kind::helperInstallation);
    EXPECT_TRUE(outcome->value().description().startsWith(c.description))
        << outcome->value().description().toStdString();
    EXPECT_FALSE(QFile::exists(settings.installPath()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HelperInstallFailureText,
    ::testing::Values(
        FailureCase{"NoPrivilegeProgram", nullptr, false,
                    "Helper installation error. Unable to get a valid empty authorization reference to load Helper "
                    "daemon"},
        FailureCase{"UserCancelled", "exit 126", false,
                    "Helper installation error. Unable to get a valid loading authorization reference to load "
                    "Helper daemon"},
        FailureCase{"NotAuthorised", "exit 127", false,
                    "Helper installation error. Unable to get a valid loading authorization reference to load "
                    "Helper daemon"},
        FailureCase{"InstallFails", "echo 'install-helper-service: cannot write' >&2; exit 1", false,
                    "Helper installation error. Error while installing the Helper: install-helper-service: cannot "
                    "write"},
        FailureCase{"NothingToInstall", "exec \"$@\"", true,
                    "Helper installation error. Error while installing the Helper: the helper is missing"}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

}  // namespace
