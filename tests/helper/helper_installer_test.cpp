// Installing the helper: the plain copy, the privileged copy through a stand-in privilege program, and
// the texts each failure reaches the channels with.
#include <gtest/gtest.h>

#include <QFileInfo>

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

TEST_F(HelperInstallTest, CopiesTheBundledHelperIntoPlaceAsAnExecutable)
{
    HelperSettings settings = world.settings();
    settings.installFolder = world.path("deep/er/install");
    const auto outcome = install(settings);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->has_value()) << outcome->value().description().toStdString();
    QFile installed(settings.installPath());
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed.readAll(), "#!/bin/sh\n# the helper inside the bundle\n");
    EXPECT_TRUE(QFileInfo(settings.installPath()).isExecutable());

    // A second installation replaces the first.
    QFile bundled(world.bundledHelper());
    ASSERT_TRUE(bundled.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bundled.write("newer");
    bundled.close();
    ASSERT_TRUE(install(settings).value() == std::nullopt);
    QFile replaced(settings.installPath());
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll(), "newer");
}

TEST_F(HelperInstallTest, ThePrivilegedCopyRunsTheInstallToolWithoutAShell)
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

    QFile arguments(argumentsFile);
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(arguments.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7);
    EXPECT_TRUE(lines[0].endsWith("/install"));
    EXPECT_EQ(lines.mid(1, 4), (QStringList{"-D", "-m", "0755", "--"}));
    EXPECT_EQ(lines[5], world.bundledHelper());
    EXPECT_EQ(lines[6], settings.installPath());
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
        FailureCase{"CopyFails", "echo 'install: cannot create regular file' >&2; exit 1", false,
                    "Helper installation error. Error while installing the Helper: install: cannot create"},
        FailureCase{"NothingToInstall", "exec \"$@\"", true,
                    "Helper installation error. Error while installing the Helper: the helper is missing"}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

}  // namespace
