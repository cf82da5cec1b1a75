// Where the program listens for later launches when the session gives no runtime folder: a folder of the
// user's own, and never one another local user made (or could change) first.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <string>

#include "launch/link_socket_path.h"

namespace {

// The places the choice is made from, all inside one temporary folder.
struct Places {
    // Goes away with everything in it at the end of the test. The functions below only build
    // paths; the cases decide which of them exist.
    QTemporaryDir dir;
    QString runtime() const { return dir.filePath("run"); }
    QString temporary() const { return dir.filePath("tmp"); }
    QString home() const { return dir.filePath("home"); }
    QString ours() const { return temporary() + "/MirrowVPN-" + QString::number(::getuid()); }
    QString inHome() const { return home() + "/.cache/MirrowVPN"; }
};

// Only the last folder gets the mode; parents made on the way keep what the umask gives them. A
// folder that already exists is accepted and just has its mode changed.
void makeFolder(const QString &folder, mode_t mode)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0);
}

struct ChoiceCase {
    const char *name;
    // False passes a null pointer as the runtime folder, not an empty path.
    bool runtimeGiven;
    // Lays out what was there before the program looked.
    std::function<void(const Places &)> before;
    // The folder the socket must be in; empty: none at all.
    std::function<QString(const Places &)> expected;
    // For cases that call squat(), since chown to another user works only for root.
    bool needsRoot = false;
};

class LinkSocketPath : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(LinkSocketPath, IsInAFolderOnlyThisUserOwnsAndMayEnter)
{
    const ChoiceCase &c = GetParam();
    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    Places places;
    // Open to everyone with the sticky bit, as a shared temporary folder usually is.
    makeFolder(places.temporary(), 01777);
    makeFolder(places.home(), 0700);
    c.before(places);

    // Kept in a variable because the call below takes a bare pointer into these bytes.
    const QByteArray runtime = QFile::encodeName(places.runtime());
    const std::string chosen = mirrow::host::linkSocketPathIn(c.runtimeGiven ? runtime.constData() : nullptr,
                                                              places.temporary().toStdString(),
                                                              places.home().toStdString());
    const QString folder = c.expected(places);
    if (folder.isEmpty()) {
        EXPECT_EQ(chosen, "");
        return;
    }
    EXPECT_EQ(chosen, (folder + "/MirrowVPN.links").toStdString());
    // lstat does not follow links, so a link standing where the folder should be fails the
    // directory check.
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::getuid());
    // Holds for folders the call had to make itself as well as for those already there: the owner
    // has full access, everyone else none.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Plays another user who took the name first. The folder is made before it is given away, and
// 65534 only has to differ from the user running the test.
void squat(const QString &folder)
{
    makeFolder(folder, 0755);
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
}

// Together the cases fix the order of choice: the runtime folder, then the per-user folder in the
// shared one, then the one under the home's .cache, then no socket. An unfit folder is passed
// over, not repaired: ours() at 0777 leads to inHome().
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkSocketPath,
    ::testing::Values(
        ChoiceCase{"ThePrivateRuntimeFolder", true, [](const Places &p) { makeFolder(p.runtime(), 0700); },
                   [](const Places &p) { return p.runtime(); }},
        ChoiceCase{"NoRuntimeFolderMakesOneInTheSharedFolder", false, [](const Places &) {},
                   [](const Places &p) { return p.ours(); }},
        ChoiceCase{"ARuntimeFolderOthersMayEnterIsPassedOver", true,
                   [](const Places &p) { makeFolder(p.runtime(), 0755); }, [](const Places &p) { return p.ours(); }},
        ChoiceCase{"AnEarlierPrivateFolderIsUsedAgain", false, [](const Places &p) { makeFolder(p.ours(), 0700); },
                   [](const Places &p) { return p.ours(); }},
        ChoiceCase{"AFolderAnotherUserTookFirstIsPassedOver", false, [](const Places &p) { squat(p.ours()); },
                   [](const Places &p) { return p.inHome(); }, true},
        ChoiceCase{"AFolderOfOursOthersMayWriteIsPassedOver", false,
                   [](const Places &p) { makeFolder(p.ours(), 0777); }, [](const Places &p) { return p.inHome(); }},
        ChoiceCase{"ALinkToAPrivateFolderIsPassedOver", false,
                   [](const Places &p) {
                       // The target would pass by itself, being private and the user's own, so the
                       // link alone is the reason to go on.
                       makeFolder(p.dir.filePath("elsewhere"), 0700);
                       ASSERT_TRUE(QFile::link(p.dir.filePath("elsewhere"), p.ours()));
                   },
                   [](const Places &p) { return p.inHome(); }},
        ChoiceCase{"AFileInTheWayIsPassedOver", false,
                   [](const Places &p) {
                       QFile file(p.ours());
                       ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                   },
                   [](const Places &p) { return p.inHome(); }},
        ChoiceCase{"NoSafePlaceMeansNoSocket", false,
                   [](const Places &p) {
                       squat(p.ours());
                       // Made first with a fixed mode, so that .cache stays the user's own and
                       // only the folder inside it is foreign.
                       makeFolder(p.home() + "/.cache", 0700);
                       squat(p.inHome());
                   },
                   [](const Places &) { return QString(); }, true}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

}  // namespace
