// The install script on its own, run as pkexec runs it and as tests run it: what it refuses to be told
// through pkexec, and the folders and links it refuses to write through.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>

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
        EXPECT_FALSE(QFile::exists(root("/etc/systemd/system/" + kName + ".service")));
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
                         ::testing::Values("--program-dir", "--socket-dir", "--unit-dir", "--root", "--systemctl"),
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
        for (const char *unit : {"helper.socket.in", "helper.service.in"})
            QFile::copy(QStringLiteral(MIRROW_SOURCE_DIR "/packaging/systemd/") + unit, resources + "/systemd/" + unit);
        write(resources + "/install-helper-service.test-settings",
              "root=" + root().toUtf8() + "\nsystemctl=" + path("systemctl").toUtf8() + "\n");
        write(installedHelper(), "the installed helper");
    }

    using InstallScript::path;
    QString contents(const QString &name = {}) const { return dir.filePath("installation/Contents" + name); }
    QString installedHelper() const { return contents("/Library/LaunchServices/" + kName); }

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
    EXPECT_TRUE(service.contains("ExecStart=" + program + " --client-uid " + QString::number(::getuid())));
    EXPECT_FALSE(service.contains(QRegularExpression("@[A-Z_]+@"))) << "a value left unfilled: " << service.toStdString();
    const QString writable = service.section("ReadWritePaths=", 1).section('\n', 0, 0);
    EXPECT_FALSE(writable.isEmpty());
    EXPECT_FALSE(writable.contains("/usr/local/libexec")) << writable.toStdString();
    EXPECT_TRUE(read(path("systemctl-calls")).contains("enable --now " + kName.toUtf8() + ".socket"));
}

// What a process of the user could hand the script instead of the installation's helper, or do to it.
struct ForeignHelper {
    const char *name;
    // Returns the helper to name, after changing the installation as the case needs.
    std::function<QString(InstalledScript &)> prepare;
    const char *refusal;
};

class ForeignHelpers : public InstalledScript, public ::testing::WithParamInterface<ForeignHelper> {};

TEST_P(ForeignHelpers, AreRefusedThroughPkexec)
{
    const QString helper = GetParam().prepare(*this);
    const ScriptRun refused = runInstalled(helper);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.errors.contains(GetParam().refusal)) << refused.errors.toStdString();
    expectNothingWritten();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignHelpers,
    ::testing::Values(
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
    [](const auto &helper) { return std::string(helper.param.name); });

}  // namespace
