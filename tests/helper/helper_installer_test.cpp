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
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QStandardPaths>

#include "helper/zpq_xpc.h"
#include "helper_fixture.h"
#include "support/run_task.h"

using namespace mirrow;
using namespace mirrow::host;

namespace {

// Each test gets a fixture, and so a world, of its own: folders and recorded service manager calls
// start empty. install() drives the code under test, and the tests then read the files and calls
// it left behind.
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

    // The outer optional is empty if no outcome came within ten seconds. The inner one is empty on
    // success and holds the error on failure, so callers check the outer one first or call
    // value(), which throws when it is empty.
    std::optional<std::optional<XPCError>> install(const HelperSettings &settings)
    {
        QObject context;
        std::optional<std::optional<XPCError>> outcome;
        // The ZPQXPC is a temporary that is gone at the end of this statement, while the outcome
        // comes later, so the installation must not depend on the object that started it.
        ZPQXPC(settings).installHelper(&context, [&](std::optional<XPCError> error) { outcome = error; });
        EXPECT_FALSE(outcome.has_value()) << "the outcome never arrives inside the call";
        // The result of the wait is not checked here; a timeout shows as an empty outer optional.
        test::spinUntil([&] { return outcome.has_value(); }, std::chrono::seconds(10));
        return outcome;
    }

    test::HelperWorld world;
};

// A file that cannot be opened reads as empty text, so a comparison against expected content fails
// with a plain message.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The file's permission bits, as `ls -l` shows them.
unsigned modeOf(const QString &path)
{
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: a
    // regular file with st_mode 0100755 gives 0755. A missing file gives 0, which matches neither
    // constant below.
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0U;
}

constexpr unsigned kExecutable = 0755;
constexpr unsigned kReadable = 0644;

TEST_F(HelperInstallTest, InstallsTheHelperAsASystemServiceIntoATemporaryRoot)
{
    // The product's folders, under a root of the test's own.
    HelperSettings settings = world.settings();
    // The root goes in front of the places where files are written, but not into the units' text:
    // the helper lands under root/usr/local/libexec, while ExecStart below still names
    // /usr/local/libexec.
    settings.installRoot = world.path("root");
    // world.settings() points these folders into the temporary world, so the defaults of a fresh
    // HelperSettings are put back.
    settings.installFolder = HelperSettings().installFolder;
    settings.unitFolder = HelperSettings().unitFolder;
    settings.socketFolder = HelperSettings().socketFolder;
    const QString program = world.path("root/usr/local/libexec/mirrowvpn/com.brindwell.app.helper");
    const QString socketUnit = world.path("root/etc/systemd/system/com.brindwell.app.helper.socket");
    const QString serviceUnit = world.path("root/etc/systemd/system/com.brindwell.app.helper.service");
    // The drop-in's name carries the user's id, for example client-1000.conf for uid 1000, so
    // different users get separate files.
    const QString client = QStringLiteral("client-%1.conf").arg(::getuid());
    const QString socketClient = socketUnit + ".d/" + client;
    const QString serviceClient = serviceUnit + ".d/" + client;

    const auto outcome = install(settings);
    ASSERT_TRUE(outcome.has_value());
    // GoogleTest evaluates the streamed text only when the assertion fails, so value() is called
    // only when there is an error to describe.
    ASSERT_FALSE(outcome->has_value()) << outcome->value().description().toStdString();
    EXPECT_EQ(readAll(program), "#!/bin/sh\n# the helper inside the bundle\n");
    EXPECT_EQ(modeOf(program), kExecutable);
    EXPECT_EQ(settings.installPath(), program);
    for (const QString &file : {socketUnit, serviceUnit, socketClient, serviceClient})
        EXPECT_EQ(modeOf(file), kReadable) << file.toStdString();

    // Each unit as systemd reads it: the unit and the drop-in that names the user the helper serves.
    const QString socket = readAll(socketUnit) + readAll(socketClient);
    // The socket's drop-in names the user by login name, while the service's drop-in below carries
    // the numeric id.
    const QString user = QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name);
    // Each line is searched for with its line break, so a value with something more after it does
    // not pass.
    for (const QString &line : {QStringLiteral("ListenStream=/run/com.brindwell.app.helper/com.brindwell.app.helper.sock"),
                                QStringLiteral("SocketUser=") + user, QStringLiteral("SocketMode=0600"),
                                QStringLiteral("WantedBy=sockets.target"),
                                QStringLiteral("ConditionPathExistsGlob=/etc/systemd/system/"
                                               "com.brindwell.app.helper.socket.d/client-*.conf")})
        EXPECT_TRUE(socket.contains(line + "\n")) << line.toStdString() << " in\n" << socket.toStdString();
    const QString service = readAll(serviceUnit) + readAll(serviceClient);
    // The service unit is the same for all users: systemd fills in ${MIRROW_CLIENT_UID} from the
    // Environment line in the drop-in. The dash in ReadWritePaths lets the service start even
    // where /etc/resolv.conf does not exist.
    for (const QString &line :
         {QStringLiteral("ExecStart=/usr/local/libexec/mirrowvpn/com.brindwell.app.helper"
                         " --client-uid ${MIRROW_CLIENT_UID}"),
          QStringLiteral("Environment=MIRROW_CLIENT_UID=") + QString::number(::getuid()),
          QStringLiteral("User=root"), QStringLiteral("Requires=com.brindwell.app.helper.socket"),
          QStringLiteral("NoNewPrivileges=yes"), QStringLiteral("ProtectSystem=strict"),
          QStringLiteral("ReadWritePaths=-/etc/resolv.conf"),
          QStringLiteral("CapabilityBoundingSet=CAP_NET_ADMIN CAP_NET_RAW CAP_NET_BIND_SERVICE CAP_DAC_READ_SEARCH"),
          QStringLiteral("DeviceAllow=/dev/net/tun rw"), QStringLiteral("SystemCallFilter=@system-service"),
          QStringLiteral("ProtectHome=read-only"), QStringLiteral("PrivateTmp=yes")})
        EXPECT_TRUE(service.contains(line + "\n")) << line.toStdString() << " in\n" << service.toStdString();
    // The reload has to come first, so that systemd knows the new units when the socket is enabled
    // and started. A first installation restarts nothing.
    EXPECT_EQ(world.serviceManagerCalls(),
              (QStringList{"daemon-reload", "enable --now com.brindwell.app.helper.socket"}));

    // A reinstall (after a version mismatch) replaces the helper and restarts the service on it.
    QFile bundled(world.bundledHelper());
    ASSERT_TRUE(bundled.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bundled.write("newer");
    bundled.close();
    // value() demands that an outcome arrived, and the comparison that it holds no error.
    ASSERT_TRUE(install(settings).value() == std::nullopt);
    EXPECT_EQ(readAll(program), "newer");
    EXPECT_EQ(modeOf(program), kExecutable);
    // The record goes on from the first installation: its two calls, then three more. The restart
    // is needed because "enable --now" leaves a unit that is already running alone, and the old
    // program would go on serving.
    EXPECT_EQ(world.serviceManagerCalls(),
              (QStringList{"daemon-reload", "enable --now com.brindwell.app.helper.socket", "daemon-reload",
                           "enable --now com.brindwell.app.helper.socket", "restart com.brindwell.app.helper.service"}));
}

// A package's units for the bundled helper run it where it lies: the installation names the user and copies
// nothing, and the host then finds the helper installed.
TEST_F(HelperInstallTest, APackagesUnitsRunTheBundledHelperWhereItLies)
{
    // The packaged units must be in place before the installation starts, because their presence
    // is what makes it write drop-ins only.
    world.layPackagedUnits();
    const HelperSettings settings = world.settings();
    ASSERT_TRUE(install(settings).value() == std::nullopt);
    const QString user = QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name);
    // With no copied helper in the install folder, installPath falls back to the drop-in for this
    // user.
    EXPECT_EQ(settings.installPath(), QDir(world.unitFolder())
                                          .filePath(QStringLiteral("com.brindwell.app.helper.socket.d/client-%1.conf")
                                                        .arg(::getuid())));
    const QString named = readAll(settings.installPath());
    EXPECT_TRUE(named.contains("SocketUser=" + user + "\n")) << named.toStdString();
    EXPECT_FALSE(QFile::exists(world.installedHelper())) << "nothing is copied";
    // The main units stay in the package's folder, and the unit folder gets nothing but the
    // drop-ins that add the user to them.
    for (const char *unit : {"com.brindwell.app.helper.socket", "com.brindwell.app.helper.service"})
        EXPECT_FALSE(QFile::exists(QDir(world.unitFolder()).filePath(unit))) << unit;
    EXPECT_EQ(world.serviceManagerCalls(),
              (QStringList{"daemon-reload", "enable --now com.brindwell.app.helper.socket"}));
}

// What shows the host the helper installed: its copy where the script copied it, else (a package's units run
// it in place) the drop-in naming this user.
TEST(HelperInstallerSettings, TheHelperCountsAsInstalledByItsCopyOrElseTheDropInNamingTheUser)
{
    struct Case {
        const char *name;
        bool copied;
        bool named;
        const char *shown;  // the file installPath names
    };
    // The four cases cover each combination of copy and drop-in. The copy wins when both exist,
    // and the drop-in's path is given even when neither does.
    for (const Case c : {Case{"nothing", false, false, "drop-in"}, Case{"the copy", true, false, "copy"},
                         Case{"the drop-in", false, true, "drop-in"}, Case{"both", true, true, "copy"}}) {
        QTemporaryDir root;
        platform::HelperInstallerSettings settings;
        settings.serviceName = "com.brindwell.app.helper";
        settings.installRoot = root.path();
        // A fixed id keeps the expected file name, client-1234.conf, independent of the user
        // running the test.
        settings.clientUid = 1234;
        const QString copy = root.filePath("usr/local/libexec/mirrowvpn/com.brindwell.app.helper");
        const QString dropIn = root.filePath("etc/systemd/system/com.brindwell.app.helper.socket.d/client-1234.conf");
        for (const auto &[file, present] : {std::pair{copy, c.copied}, {dropIn, c.named}}) {
            if (!present)
                continue;
            // The temporary root starts empty, so the parent folders have to be made before the
            // file can be opened.
            QDir().mkpath(QFileInfo(file).absolutePath());
            // An empty file will do, since only its existence counts.
            QFile made(file);
            ASSERT_TRUE(made.open(QIODevice::WriteOnly)) << file.toStdString();
        }
        EXPECT_EQ(settings.destination(), c.shown == std::string_view("copy") ? copy : dropIn) << c.name;
        // destination() names a path whether or not the file is there, so the caller's existence
        // check decides. For "nothing" the path is the drop-in's and the file is absent, which
        // reads as not installed.
        EXPECT_EQ(QFile::exists(settings.destination()), c.copied || c.named) << c.name;
    }
}

TEST_F(HelperInstallTest, TheGeneratedUnitsPassSystemdsOwnCheck)
{
    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    // Systems without systemd's tools skip this test instead of failing it.
    if (analyze.isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed here";
    // The unit files name real paths here, so the check can look at the program they start.
    HelperSettings settings = world.settings();
    ASSERT_TRUE(install(settings).value() == std::nullopt);
    QProcess verify;
    // Complaints on standard error are merged in, so the search of the output below sees them too.
    verify.setProcessChannelMode(QProcess::MergedChannels);
    // The manual page the units name is the installed package's, checked where the package is installed.
    const QDir units(world.unitFolder());
    // Both units are given together because the service requires the socket, and the check has to
    // be able to find it.
    verify.start(analyze, {"verify", "--man=no", units.filePath("com.brindwell.app.helper.socket"),
                           units.filePath("com.brindwell.app.helper.service")});
    ASSERT_TRUE(verify.waitForFinished(60000));
    const QString said = QString::fromLocal8Bit(verify.readAll());
    EXPECT_EQ(verify.exitCode(), 0) << said.toStdString();
    // The exit code alone may not reflect a mere warning, so output that names either unit counts
    // as a failure too.
    EXPECT_FALSE(said.contains("com.brindwell.app.helper")) << said.toStdString();
}

TEST_F(HelperInstallTest, TheServiceSandboxIsRatedOkBySystemd)
{
    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    if (analyze.isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed here";
    ASSERT_TRUE(install(world.settings()).value() == std::nullopt);
    QProcess rate;
    rate.setProcessChannelMode(QProcess::MergedChannels);
    // Offline mode rates the unit file itself, so the service need not be loaded into the running
    // systemd.
    rate.start(analyze, {"security", "--offline=true", "--no-pager",
                         QDir(world.unitFolder()).filePath("com.brindwell.app.helper.service")});
    ASSERT_TRUE(rate.waitForFinished(60000));
    const QString said = QString::fromLocal8Bit(rate.readAll());
    // Captures the score and the word after it: a line ending in ".service: 3.2 OK" would give 3.2
    // and "OK".
    const QRegularExpression overall(QStringLiteral("Overall exposure level for [^:]+: ([0-9.]+) (\\S+)"));
    const QRegularExpressionMatch match = overall.match(said);
    ASSERT_TRUE(match.hasMatch()) << said.toStdString();
    // A lower score means less exposure, so 4.0 is a ceiling: a unit change that loosens the
    // sandbox past it fails here.
    EXPECT_LE(match.captured(1).toDouble(), 4.0) << said.toStdString();
    EXPECT_EQ(match.captured(2), "OK") << said.toStdString();
}

TEST_F(HelperInstallTest, ThePrivilegedRunPassesTheScriptOnlyTheHelperTheNameAndTheUser)
{
    HelperSettings settings = world.settings();
    settings.elevation = platform::Elevation::Always;
    const QString argumentsFile = world.path("arguments.txt");
    // Plays pkexec, and then what the script would do with its fixed folders, into the test's own.
    settings.privilegeProgram = privilegeProgram(
        "printf '%s\\n' \"$@\" > '" + argumentsFile.toUtf8() + "'\n" + world.execScriptInWorld());
    const auto outcome = install(settings);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->has_value()) << outcome->value().description().toStdString();
    EXPECT_TRUE(QFileInfo(world.installedHelper()).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(settings.installPath()));

    EXPECT_EQ(readAll(argumentsFile).split('\n', Qt::SkipEmptyParts),
              (QStringList{settings.installScript, "--helper", world.bundledHelper(), "--name",
                           "com.brindwell.app.helper", "--client-uid", QString::number(::getuid())}));
    EXPECT_EQ(world.serviceManagerCalls().size(), 2) << "reloaded and enabled once";
}

// The admin's consent is asked for this one script, every time.
TEST(HelperInstallPolicy, AsksForAnAdministratorEveryTimeForTheInstalledScript)
{
    // The policy is read from the source tree, so the test checks the file that gets packaged and
    // needs no installed product.
    QFile policy(QStringLiteral(MIRROW_SOURCE_DIR "/packaging/com.brindwell.app.helper.install.policy"));
    ASSERT_TRUE(policy.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&policy);
    QStringList defaults;
    QString execPath;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // readElementText also moves the reader to the element's end tag, so the loop carries on
        // behind it.
        if (xml.name() == QLatin1String("allow_any") || xml.name() == QLatin1String("allow_inactive") ||
            xml.name() == QLatin1String("allow_active"))
            defaults.append(xml.readElementText());
        else if (xml.name() == QLatin1String("annotate") &&
                 xml.attributes().value("key") == QLatin1String("org.freedesktop.policykit.exec.path"))
            execPath = xml.readElementText();
    }
    // atEnd is also true after a parse error, so a broken file would otherwise look like one that
    // was read to its end.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // One entry each for any, inactive and active sessions. In polkit, auth_admin asks every time,
    // whereas auth_admin_keep would remember the consent for a while.
    EXPECT_EQ(defaults, (QStringList{"auth_admin", "auth_admin", "auth_admin"}));
    // pkexec finds the action by this path, so it has to match the place where the package
    // installs the script.
    EXPECT_EQ(execPath, "/usr/lib/mirrowvpn/Contents/Resources/install-helper-service.sh");
}

// One way an installation can fail, with the message it must give. If programName is set it
// decides the privilege program, and script is not looked at.
struct FailureCase {
    // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char *name;
    const char *script;  // body of the privilege program ("exec": the script in the test's folders); null: none
    bool bundledHelperMissing;
    const char *description;  // the start of the channel's message
    const char *programName = nullptr;  // the privilege program named so, instead of by a path
};

class HelperInstallFailureText : public HelperInstallTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HelperInstallFailureText, ReportsTheInstallationErrorText)
{
    const FailureCase c = GetParam();
    HelperSettings settings = world.settings();
    settings.elevation = platform::Elevation::Always;
    // A given name is used as it stands, then a script is written out, and with neither the path
    // names a file that does not exist. The string_view makes the comparison with "exec" look at
    // the text rather than at the pointers.
    settings.privilegeProgram = c.programName ? QString(c.programName)
                                : c.script    ? privilegeProgram(c.script == std::string_view("exec")
                                                                     ? world.execScriptInWorld()
                                                                     : QByteArray(c.script))
                                              : world.path("no-such-program");
    if (c.bundledHelperMissing)
        QFile::remove(world.bundledHelper());
    const auto outcome = install(settings);
    ASSERT_TRUE(outcome.has_value());
    // Here an error is expected: the outer optional says that an answer came, the inner one that
    // it is a failure.
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ(outcome->value().kind(), XPCError::Kind::helperInstallation);
    // Only the start is compared, because the message may go on with more of what the script
    // reported.
    EXPECT_TRUE(outcome->value().description().startsWith(c.description))
        << outcome->value().description().toStdString();
    // installPath names the copy if there is one and otherwise the drop-in, so a missing file here
    // means that the failed run left neither.
    EXPECT_FALSE(QFile::exists(settings.installPath()));
}

// The message depends on how the run ended: a program that cannot be used gives the "empty
// authorization" text, exit codes 126 and 127 give the "loading authorization" text, and exit code
// 1 passes on what the script wrote to standard error.
INSTANTIATE_TEST_SUITE_P(
    Cases, HelperInstallFailureText,
    ::testing::Values(
        FailureCase{"NoPrivilegeProgram", nullptr, false,
                    "Helper installation error. Unable to get a valid empty authorization reference to load Helper "
                    "daemon"},
        // A name would be looked up in the user's PATH, which is the user's to change.
        FailureCase{"PrivilegeProgramByName", nullptr, false,
                    "Helper installation error. Unable to get a valid empty authorization reference to load Helper "
                    "daemon",
                    "sh"},
        FailureCase{"UserCancelled", "exit 126", false,
                    "Helper installation error. Unable to get a valid loading authorization reference to load "
                    "Helper daemon"},
        FailureCase{"NotAuthorised", "exit 127", false,
                    "Helper installation error. Unable to get a valid loading authorization reference to load "
                    "Helper daemon"},
        FailureCase{"InstallFails", "echo 'install-helper-service: cannot write' >&2; exit 1", false,
                    "Helper installation error. Error while installing the Helper: install-helper-service: cannot "
                    "write"},
        FailureCase{"NothingToInstall", "exec", true,
                    "Helper installation error. Error while installing the Helper: the helper is missing"}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

}  // namespace
