// The install script on its own, run as pkexec runs it and as tests run it: what it refuses to be told
// through pkexec, and the folders and links it refuses to write through.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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

}  // namespace
