// The install script on its own, run as pkexec runs it and as tests run it: what it refuses to be told
// through pkexec, and the folders and links it refuses to write through.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>

#include "helper_fixture.h"

namespace {

const QString kScript = QStringLiteral(MIRROW_SOURCE_DIR "/packaging/install-helper-service.sh");
const QString kName = QStringLiteral("com.brindwell.app.helper");

struct ScriptRun {
    int exitCode = -1;
    QString errors;
};

class InstallScript : public ::testing::Test {
protected:
    InstallScript()
    {
        QDir(dir.path()).mkpath("elsewhere");
        write(path("helper"), "the helper");
        write(path("systemctl"), "#!/bin/sh\necho \"$*\" >> '" + path("systemctl-calls").toUtf8() + "'\n");
        QFile::setPermissions(path("systemctl"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    QString root(const QString &name = {}) const { return dir.filePath("root" + name); }

    static void write(const QString &file, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
    static QByteArray read(const QString &file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // Every option pointing into the test's folder, so even a script that took them all as given could
    // write nothing outside it.
    QStringList ownFolders() const
    {
        return {"--root", root(), "--socket-dir", "/run/test-helper", "--systemctl", path("systemctl")};
    }

    ScriptRun run(const QStringList &arguments, const QString &pkexecUid = {})
    {
        QProcess script;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("PKEXEC_UID");
        if (!pkexecUid.isEmpty())
            environment.insert("PKEXEC_UID", pkexecUid);
        script.setProcessEnvironment(environment);
        script.start("/bin/bash", QStringList{kScript, "--helper", path("helper"), "--name", kName, "--client-uid",
                                              QString::number(::getuid())} +
                                      arguments);
        EXPECT_TRUE(script.waitForFinished(30000));
        return {script.exitCode(), QString::fromLocal8Bit(script.readAllStandardError())};
    }

    // Nothing under the test's root and no service manager call: the script stopped before writing.
    void expectNothingWritten() const
    {
        EXPECT_TRUE(QDir(root("/usr/local/libexec/mirrowvpn")).isEmpty());
        for (const char *unit : {".service", ".socket", ".socket.d", ".service.d"})
            EXPECT_FALSE(QFileInfo::exists(root("/etc/systemd/system/" + kName + unit))) << unit;
        EXPECT_TRUE(QDir(path("elsewhere")).isEmpty()) << "written through a link";
        EXPECT_FALSE(QFile::exists(path("systemctl-calls")));
    }

    QTemporaryDir dir;
};

// Through pkexec the caller would choose what root writes where, or runs: every such option is refused.
class ThroughPkexec : public InstallScript, public ::testing::WithParamInterface<const char *> {};

TEST_P(ThroughPkexec, RefusesAnOptionThatNamesAPathOrAProgram)
{
    const QString option = GetParam();
    const ScriptRun refused = run(QStringList{option, option == "--systemctl" ? path("systemctl") : root("/x")} + ownFolders(),
                            QString::number(::getuid()));
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.errors.contains(option + " is not accepted through pkexec")) << refused.errors.toStdString();
    expectNothingWritten();

    // The same options are the test's and the demo's to give when the script runs as their own user.
    const ScriptRun direct = run(ownFolders());
    EXPECT_EQ(direct.exitCode, 0) << direct.errors.toStdString();
    EXPECT_EQ(read(root("/usr/local/libexec/mirrowvpn/" + kName)), "the helper");
}

INSTANTIATE_TEST_SUITE_P(Options, ThroughPkexec,
                         ::testing::Values("--program-dir", "--socket-dir", "--unit-dir", "--package-unit-dir", "--root",
                                           "--systemctl"),
                         [](const auto &option) { return QString(option.param).remove('-').toStdString(); });

// A folder on the way that someone else could change under the script, or a link that leads out of it.
struct UnsafeLayout {
    const char *name;
    // Lays the unsafe part out under the install root, with a folder outside it to lead links to.
    std::function<void(const QString &root, const QString &elsewhere)> lay;
    const char *refusal;
};

class UnsafeFolders : public InstallScript, public ::testing::WithParamInterface<UnsafeLayout> {};

TEST_P(UnsafeFolders, AreRefusedBeforeAnythingIsWritten)
{
    GetParam().lay(root(), path("elsewhere"));
    const ScriptRun refused = run(ownFolders());
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.errors.contains(GetParam().refusal)) << refused.errors.toStdString();
    expectNothingWritten();
}

void linkTo(const QString &target, const QString &link)
{
    QDir().mkpath(QFileInfo(link).absolutePath());
    ASSERT_TRUE(QFile::link(target, link));
}

void folderWithMode(const QString &folder, mode_t mode)
{
    QDir().mkpath(folder);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, UnsafeFolders,
    ::testing::Values(
        UnsafeLayout{"ProgramFolderIsALink",
                     [](const QString &root, const QString &elsewhere) {
                         linkTo(elsewhere, root + "/usr/local/libexec/mirrowvpn");
                     },
                     "not a folder (a symbolic link)"},
        UnsafeLayout{"AFolderOnTheWayIsALink",
                     [](const QString &root, const QString &elsewhere) { linkTo(elsewhere, root + "/etc"); },
                     "not a folder (a symbolic link)"},
        UnsafeLayout{"AFolderOnTheWayOthersMayWrite",
                     [](const QString &root, const QString &) { folderWithMode(root + "/etc", 0777); },
                     "others may write it"},
        UnsafeLayout{"TheUnitFolderIsSharedEvenWithTheStickyBit",
                     [](const QString &root, const QString &) { folderWithMode(root + "/etc/systemd/system", 01777); },
                     "others may write it"},
        UnsafeLayout{"TheProgramFolderIsGroupWritable",
                     [](const QString &root, const QString &) {
                         folderWithMode(root + "/usr/local/libexec/mirrowvpn", 0775);
                     },
                     "others may write it"}),
    [](const auto &layout) { return std::string(layout.param.name); });

TEST_F(InstallScript, RefusesAFolderAnotherUserOwns)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    QDir().mkpath(root("/usr/local"));
    ASSERT_EQ(::chown(QFile::encodeName(root("/usr/local")).constData(), 65534, 65534), 0);
    const ScriptRun refused = run(ownFolders());
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.errors.contains("owned by user 65534")) << refused.errors.toStdString();
    expectNothingWritten();
}

// A link left where a file goes is replaced, never written through.
TEST_F(InstallScript, ReplacesLinksWhereItsFilesGoWithoutFollowingThem)
{
    write(path("elsewhere/keep"), "someone else's");
    const QString program = root("/usr/local/libexec/mirrowvpn/" + kName);
    const QString unit = root("/etc/systemd/system/" + kName + ".service");
    for (const QString &link : {program, unit, root("/etc/systemd/system/" + kName + ".socket")})
        linkTo(path("elsewhere/keep"), link);

    const ScriptRun installed = run(ownFolders());
    ASSERT_EQ(installed.exitCode, 0) << installed.errors.toStdString();
    EXPECT_EQ(read(path("elsewhere/keep")), "someone else's");
    EXPECT_EQ(read(program), "the helper");
    for (const QString &file : {program, unit}) {
        EXPECT_FALSE(QFileInfo(file).isSymLink()) << file.toStdString();
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    }
}

// The installation a test lays out as the package lays out its own: the script and its unit templates in
// Contents/Resources, the helper in Contents/Library/LaunchServices, and the settings file that points the
// script's root and service manager into the test's folder.
class InstalledScript : public InstallScript {
public:
    InstalledScript()
    {
        const QString resources = contents("/Resources");
        QDir().mkpath(resources + "/systemd");
        QFile::copy(kScript, resources + "/install-helper-service.sh");
        for (const char *unit :
             {"helper.socket.in", "helper.service.in", "client.socket.conf.in", "client.service.conf.in"})
            QFile::copy(QStringLiteral(MIRROW_SOURCE_DIR "/packaging/systemd/") + unit, resources + "/systemd/" + unit);
        write(resources + "/install-helper-service.test-settings",
              "root=" + root().toUtf8() + "\nsystemctl=" + path("systemctl").toUtf8() + "\n");
        write(installedHelper(), "the installed helper");
    }

    using InstallScript::path;
    using InstallScript::root;
    using InstallScript::write;
    QString contents(const QString &name = {}) const { return dir.filePath("installation/Contents" + name); }
    QString installedHelper() const { return contents("/Library/LaunchServices/" + kName); }
    // The units a package of this installation ships, running its helper (or `program`) where it lies.
    void layPackagedUnits(const QString &program = {}) const
    {
        const QString helper = program.isEmpty()
                                   ? QFileInfo(contents("/Library/LaunchServices")).canonicalFilePath() + "/" + kName
                                   : program;
        for (const char *unit : {"socket", "service"})
            write(packagedUnit(unit),
                  mirrow::test::packagedUnit(unit, "/run/" + kName + "/" + kName + ".sock", "/etc/systemd/system", helper));
    }
    QString packagedUnit(const QString &unit) const { return root("/usr/lib/systemd/system/" + kName + "." + unit); }
    QString etcUnit(const QString &unit) const { return root("/etc/systemd/system/" + kName + "." + unit); }
    // The drop-in of unit "socket" or "service" that names the user `uid`.
    QString dropIn(const QString &unit, uid_t uid = ::getuid()) const
    {
        return etcUnit(unit + ".d/client-" + QString::number(uid) + ".conf");
    }
    QString copiedHelper() const { return root("/usr/local/libexec/mirrowvpn/" + kName); }
    // The service manager's calls, a line each, with "@" standing for the service's name.
    QByteArray calls() const { return read(path("systemctl-calls")).replace(kName.toUtf8(), "@"); }
    // Both drop-ins name this test's user.
    void expectThisUserNamed() const
    {
        const QByteArray socket = read(dropIn("socket"));
        EXPECT_TRUE(socket.contains(QByteArray("\nSocketUser=") + ::getpwuid(::getuid())->pw_name + "\n")) << socket.data();
        const QByteArray service = read(dropIn("service"));
        EXPECT_TRUE(service.contains("\nEnvironment=MIRROW_CLIENT_UID=" + QByteArray::number(::getuid()) + "\n"))
            << service.data();
    }

    // The installation's script, as pkexec runs it for this user.
    ScriptRun runInstalled(const QString &helper)
    {
        QProcess script;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PKEXEC_UID", QString::number(::getuid()));
        script.setProcessEnvironment(environment);
        script.start("/bin/bash", {contents("/Resources/install-helper-service.sh"), "--helper", helper, "--name", kName,
                                   "--client-uid", QString::number(::getuid())});
        EXPECT_TRUE(script.waitForFinished(30000));
        return {script.exitCode(), QString::fromLocal8Bit(script.readAllStandardError())};
    }
};

TEST_F(InstalledScript, ThroughPkexecInstallsTheInstallationsOwnHelperInAFolderItCannotRewrite)
{
    const ScriptRun installed = runInstalled(installedHelper());
    ASSERT_EQ(installed.exitCode, 0) << installed.errors.toStdString();
    const QString program = "/usr/local/libexec/mirrowvpn/" + kName;
    EXPECT_EQ(read(root(program)), "the installed helper");
    const QString service = QString::fromUtf8(read(root("/etc/systemd/system/" + kName + ".service")));
    EXPECT_TRUE(service.contains("ExecStart=" + program + " --client-uid ${MIRROW_CLIENT_UID}\n"))
        << service.toStdString();
    expectThisUserNamed();
    for (const QString &file : {etcUnit("socket"), etcUnit("service"), dropIn("socket"), dropIn("service")}) {
        const QString text = QString::fromUtf8(read(file));
        EXPECT_FALSE(text.contains(QRegularExpression("@[A-Z_]+@"))) << "a value left unfilled: " << text.toStdString();
    }
    const QString writable = service.section("ReadWritePaths=", 1).section('\n', 0, 0);
    EXPECT_FALSE(writable.isEmpty());
    EXPECT_FALSE(writable.contains("/usr/local/libexec")) << writable.toStdString();
    EXPECT_TRUE(read(path("systemctl-calls")).contains("enable --now " + kName.toUtf8() + ".socket"));
}

// What the package installed beside the installation decides whether the helper is copied and its units
// written, or only the drop-ins that name the user are.
struct PackageLayout {
    const char *name;
    std::function<void(InstalledScript &)> lay;
    bool runsInPlace;
};

class PackagedUnits : public InstalledScript, public ::testing::WithParamInterface<PackageLayout> {};

TEST_P(PackagedUnits, DecideWhetherTheHelperIsCopied)
{
    GetParam().lay(*this);
    const ScriptRun installed = runInstalled(installedHelper());
    ASSERT_EQ(installed.exitCode, 0) << installed.errors.toStdString();

    expectThisUserNamed();
    if (GetParam().runsInPlace) {
        EXPECT_FALSE(QFileInfo::exists(copiedHelper())) << "nothing is copied";
        EXPECT_FALSE(QFileInfo::exists(etcUnit("socket")));
        EXPECT_FALSE(QFileInfo::exists(etcUnit("service")));
    } else {
        EXPECT_EQ(read(copiedHelper()), "the installed helper");
        EXPECT_TRUE(read(etcUnit("service")).contains("\nExecStart=" + copiedHelper().mid(root().size()).toUtf8() + " "));
        EXPECT_TRUE(read(etcUnit("socket")).contains("\nListenStream=/run/" + kName.toUtf8() + "/"));
    }
    EXPECT_EQ(calls(), "daemon-reload\nenable --now @.socket\n");
}

// Changes one line of a unit the test laid out.
void edit(InstalledScript &inst, const QString &unit, const QByteArray &from, const QByteArray &to)
{
    QFile file(inst.packagedUnit(unit));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    ASSERT_TRUE(text.contains(from)) << from.toStdString();
    InstalledScript::write(inst.packagedUnit(unit), text.replace(from, to));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PackagedUnits,
    ::testing::Values(
        PackageLayout{"TheInstallationsOwn", [](InstalledScript &inst) { inst.layPackagedUnits(); }, true},
        PackageLayout{"None", [](InstalledScript &) {}, false},
        PackageLayout{"OnlyTheSocket",
                      [](InstalledScript &inst) {
                          inst.layPackagedUnits();
                          QFile::remove(inst.packagedUnit("service"));
                      },
                      false},
        // An earlier release's service, with a sandbox this installation has tightened since.
        PackageLayout{"AnEarlierReleases",
                      [](InstalledScript &inst) {
                          inst.layPackagedUnits();
                          edit(inst, "service", "ProtectHome=read-only\n", "");
                      },
                      false},
        PackageLayout{"AnotherInstallations",
                      [](InstalledScript &inst) {
                          inst.layPackagedUnits("/opt/other/Contents/Library/LaunchServices/" + kName);
                      },
                      false}),
    [](const auto &layout) { return std::string(layout.param.name); });

TEST_F(InstalledScript, TheSameUserAgainKeepsTheDropInsAndRestartsTheHelper)
{
    layPackagedUnits();
    ASSERT_EQ(runInstalled(installedHelper()).exitCode, 0);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(dropIn("socket")).constData(), &before), 0);

    const ScriptRun again = runInstalled(installedHelper());
    ASSERT_EQ(again.exitCode, 0) << again.errors.toStdString();
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(dropIn("socket")).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the drop-in was written again";
    EXPECT_EQ(calls(), "daemon-reload\nenable --now @.socket\ndaemon-reload\nenable --now @.socket\nrestart @.service\n");
}

// One socket serves one user: what named someone else goes, and the socket is made again for this user.
struct EarlierInstall {
    const char *name;
    std::function<void(InstalledScript &)> lay;
    QStringList gone;  // files, relative to the test's root
};

class EarlierInstalls : public InstalledScript, public ::testing::WithParamInterface<EarlierInstall> {};

TEST_P(EarlierInstalls, GiveWayAndTheSocketIsMadeAgain)
{
    layPackagedUnits();
    GetParam().lay(*this);
    const ScriptRun installed = runInstalled(installedHelper());
    ASSERT_EQ(installed.exitCode, 0) << installed.errors.toStdString();
    for (const QString &file : GetParam().gone)
        EXPECT_FALSE(QFileInfo::exists(root(file)) || QFileInfo(root(file)).isSymLink()) << file.toStdString();
    expectThisUserNamed();
    EXPECT_EQ(calls(), "daemon-reload\nstop @.service @.socket\nenable --now @.socket\n");
}

// A user other than the test's, and the drop-in of `unit` that names that user, relative to the test's root.
uid_t otherUser() { return ::getuid() == 0 ? 65534 : 0; }
QString othersDropIn(const QString &unit)
{
    return "/etc/systemd/system/" + kName + "." + unit + ".d/client-" + QString::number(otherUser()) + ".conf";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EarlierInstalls,
    ::testing::Values(
        EarlierInstall{"AnotherUsersDropIns",
                       [](InstalledScript &inst) {
                           InstalledScript::write(inst.root(othersDropIn("socket")), "[Socket]\nSocketUser=someone\n");
                           InstalledScript::write(inst.root(othersDropIn("service")), "[Service]\nEnvironment=X=1\n");
                       },
                       {othersDropIn("socket"), othersDropIn("service")}},
        // Its own units and copy of the helper would hide the package's units and run the old copy.
        EarlierInstall{"ThisScriptsOwnUnitsAndCopy",
                       [](InstalledScript &inst) {
                           InstalledScript::write(inst.etcUnit("socket"), "[Socket]\nSocketUser=someone\n");
                           InstalledScript::write(inst.etcUnit("service"), "[Service]\nExecStart=/old\n");
                           InstalledScript::write(inst.copiedHelper(), "an older helper");
                           linkTo("/etc/systemd/system/" + kName + ".socket",
                                  inst.root("/etc/systemd/system/sockets.target.wants/" + kName + ".socket"));
                       },
                       {"/etc/systemd/system/" + kName + ".socket", "/etc/systemd/system/" + kName + ".service",
                        "/etc/systemd/system/sockets.target.wants/" + kName + ".socket",
                        "/usr/local/libexec/mirrowvpn/" + kName, "/usr/local/libexec/mirrowvpn"}}),
    [](const auto &install) { return std::string(install.param.name); });

// What a process of the user could hand the script instead of the installation's helper, or do to it.
struct ForeignHelper {
    const char *name;
    // Returns the helper to name, after changing the installation as the case needs.
    std::function<QString(InstalledScript &)> prepare;
    const char *refusal;
};

// Each also with the package's units in place, where the installation's helper would run where it lies.
class ForeignHelpers : public InstalledScript,
                       public ::testing::WithParamInterface<std::tuple<ForeignHelper, bool>> {};

TEST_P(ForeignHelpers, AreRefusedThroughPkexec)
{
    const auto &[foreign, packaged] = GetParam();
    if (packaged)
        layPackagedUnits();
    const QString helper = foreign.prepare(*this);
    const ScriptRun refused = runInstalled(helper);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.errors.contains(foreign.refusal)) << refused.errors.toStdString();
    expectNothingWritten();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignHelpers,
    ::testing::Combine(::testing::Values(
        ForeignHelper{"AFileOutsideTheInstallation", [](InstalledScript &inst) { return inst.path("helper"); },
                      "only the helper of this installation"},
        ForeignHelper{"ALinkInTheInstallationToAFileOutsideIt",
                      [](InstalledScript &inst) {
                          const QString link = inst.contents("/Library/LaunchServices/other");
                          QFile::link(inst.path("helper"), link);
                          return link;
                      },
                      "only the helper of this installation"},
        ForeignHelper{"TheInstallationsHelperOthersMayWrite",
                      [](InstalledScript &inst) {
                          ::chmod(QFile::encodeName(inst.installedHelper()).constData(), 0666);
                          return inst.installedHelper();
                      },
                      "others may write it"},
        ForeignHelper{"TheInstallationsHelperFolderOthersMayWrite",
                      [](InstalledScript &inst) {
                          ::chmod(QFile::encodeName(inst.contents("/Library/LaunchServices")).constData(), 0777);
                          return inst.installedHelper();
                      },
                      "others may write it"},
        ForeignHelper{"TheInstallationsHelperIsALinkOut",
                      [](InstalledScript &inst) {
                          QFile::remove(inst.installedHelper());
                          QFile::link(inst.path("helper"), inst.installedHelper());
                          return inst.installedHelper();
                      },
                      "only the helper of this installation"}),
                       ::testing::Bool()),
    [](const auto &run) {
        return std::string(std::get<0>(run.param).name) + (std::get<1>(run.param) ? "WithPackagedUnits" : "");
    });

}  // namespace
