// The link socket's listener and the line reader of its connections, against real sockets in a folder of
// the test's own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "../support/run_task.h"
#include "platform/unix_listen_socket.h"

using namespace mirrow;
using host::UnixLineReader;
using host::UnixListenSocket;
using test::spinUntil;

namespace {

// The path and its closing NUL must fit in sun_path, since nothing here checks the length. That is
// why the test with an overlong path hands it to listen() alone.
sockaddr_un addressOf(const std::string &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// A blocking client, as a later launch is one; -1 when nobody accepts.
int connectTo(const std::string &path)
{
    // On a Unix stream socket connect() completes once the connection is queued in the listener's
    // backlog. This blocking call therefore needs no accept() first and does not hold up the
    // thread that has yet to accept.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A socket file that nobody listens on any more, as a program that was killed leaves it.
void leaveStaleSocket(const std::string &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(path);
    // bind() creates the file and close() does not remove it. As listen() is never called, a later
    // connect() to the path is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd);
}

// 0 stands for "no such file", which the tests on closing rely on. lstat() looks at the name
// itself and would not follow a symbolic link.
ino_t inodeOf(const std::string &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class UnixListenSocketTest : public ::testing::Test {
protected:
    std::string pathOf(const char *name) const { return QFile::encodeName(m_folder.filePath(name)).toStdString(); }

    // Listens on `path` and hands every accepted connection to a line reader with these bounds.
    void listenForLines(UnixListenSocket &socket, const std::string &path, std::size_t maxBytes,
                        std::chrono::milliseconds deadline)
    {
        // The callback runs with an empty optional when the reader gives a connection up, so
        // `finished` counts every ending and `lines` keeps just the successful ones. A refusal
        // thus shows as finished == 1 with `lines` empty.
        socket.setConnectionHandler([this, maxBytes, deadline](int descriptor) {
            ++accepted;
            UnixLineReader::start(descriptor, maxBytes, deadline, [this](std::optional<QByteArray> line) {
                ++finished;
                if (line)
                    lines.append(*line);
            });
        });
        ASSERT_EQ(socket.listen(path), UnixListenSocket::Outcome::Listening);
    }

    QTemporaryDir m_folder;
    int accepted = 0;
    int finished = 0;
    QByteArrayList lines;
};

TEST_F(UnixListenSocketTest, TheSocketFileIsThisUsersOnlyWhateverTheUmask)
{
    const std::string path = pathOf("links");
    // A permissive mask would leave a plainly bound socket open to everybody.
    const mode_t previous = ::umask(0);
    UnixListenSocket socket;
    // The outcome is kept and asserted after the mask is restored: a failing ASSERT returns at
    // once and would leave umask 0 for the rest of the process.
    const auto outcome = socket.listen(path);
    ::umask(previous);
    ASSERT_EQ(outcome, UnixListenSocket::Outcome::Listening);

    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The mask 07777 keeps the set-id and sticky bits in the comparison, so the mode has to be
    // exactly 0700.
    EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(S_IRWXU));
    EXPECT_EQ(info.st_uid, ::getuid());
}

// What a peer sends, and whether it then closes or keeps the connection open.
struct LineCase {
    // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores,
    // and must be unique.
    const char *name;
    QByteArray sent;
    bool closeAfterSending;
    // Without a value the connection must be dropped with no line; an empty array means that an
    // empty line must be delivered.
    std::optional<QByteArray> line;
};

class UnixLineReaderCases : public UnixListenSocketTest, public ::testing::WithParamInterface<LineCase> {};

// The cap counts the line break: 15 characters and '\n' make 16 bytes and pass, while 17 bytes
// without a break are refused.
constexpr std::size_t kCaseMaxBytes = 16;

TEST_P(UnixLineReaderCases, ReadsOneLineWithinItsBounds)
{
    const LineCase &c = GetParam();
    UnixListenSocket socket;
    const std::string path = pathOf("links");
    // The 300 ms deadline is what ends the cases where the peer neither completes a line nor
    // closes, so it also sets how long those cases take.
    listenForLines(socket, path, kCaseMaxBytes, std::chrono::milliseconds(300));

    const int client = connectTo(path);
    ASSERT_GE(client, 0);
    if (!c.sent.isEmpty()) {
        ASSERT_EQ(::send(client, c.sent.constData(), static_cast<size_t>(c.sent.size()), MSG_NOSIGNAL), c.sent.size());
    }
    // Only the sending half is shut down. The reader sees the end of the stream, while the client
    // can still receive and so observe the close checked below.
    if (c.closeAfterSending)
        ::shutdown(client, SHUT_WR);

    ASSERT_TRUE(spinUntil([&] { return finished == 1; })) << "the reader never finished";
    EXPECT_EQ(accepted, 1);
    if (c.line) {
        EXPECT_EQ(lines, QByteArrayList{*c.line});
    } else {
        EXPECT_TRUE(lines.isEmpty()) << lines.value(0).toStdString();
    }

    // However it ended, the connection is closed on the reader's side (reset when bytes were left unread).
    const timeval bound{2, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
    char byte = 0;
    // 0 is an orderly close. If the reader kept the connection open, the receive timeout would end
    // this call with another errno and fail the test instead of hanging it.
    const ssize_t got = ::recv(client, &byte, 1, 0);
    EXPECT_TRUE(got == 0 || (got < 0 && errno == ECONNRESET)) << got << " " << std::strerror(errno);
    ::close(client);
}

INSTANTIATE_TEST_SUITE_P(
    LinkSocket, UnixLineReaderCases,
    ::testing::Values(LineCase{"ALineArrives", "mirrowvpn://faq\n", false, QByteArray("mirrowvpn://faq")},
                      LineCase{"OnlyTheFirstLine", "first\nsecond\n", false, QByteArray("first")},
                      LineCase{"ALineWithoutABreakEndsWithThePeer", "bare", true, QByteArray("bare")},
                      LineCase{"AtTheCap", QByteArray(kCaseMaxBytes - 1, 'a') + '\n', false,
                               QByteArray(kCaseMaxBytes - 1, 'a')},
                      LineCase{"OverTheCapIsRefused", QByteArray(kCaseMaxBytes + 1, 'a'), false, std::nullopt},
                      LineCase{"OverTheCapIsRefusedEvenWithABreakAfterIt", QByteArray(kCaseMaxBytes + 4, 'a') + '\n',
                               false, std::nullopt},
                      LineCase{"APeerThatSaysNothingIsDropped", "", false, std::nullopt},
                      LineCase{"APeerThatStopsHalfWayIsDropped", "mirrowvpn://fa", false, std::nullopt},
                      LineCase{"APeerThatClosesAtOnceGivesAnEmptyLine", "", true, QByteArray()}),
    [](const ::testing::TestParamInfo<LineCase> &param) { return std::string(param.param.name); });

TEST_F(UnixListenSocketTest, TakesOverAStaleSocketFileButNotALiveOne)
{
    const std::string stale = pathOf("stale");
    leaveStaleSocket(stale);
    UnixListenSocket taker;
    listenForLines(taker, stale, kCaseMaxBytes, std::chrono::milliseconds(2000));
    const int client = connectTo(stale);
    ASSERT_GE(client, 0);
    ASSERT_EQ(::send(client, "ok\n", 3, MSG_NOSIGNAL), 3);
    ASSERT_TRUE(spinUntil([&] { return !lines.isEmpty(); }));
    EXPECT_EQ(lines.first(), "ok");
    ::close(client);

    // Another program answers there: it keeps its socket and its connections.
    const ino_t live = inodeOf(stale);
    UnixListenSocket second;
    EXPECT_EQ(second.listen(stale), UnixListenSocket::Outcome::Busy);
    EXPECT_FALSE(second.isListening());
    // The same inode shows that the file was not removed and bound anew by the refused listener.
    EXPECT_EQ(inodeOf(stale), live);
    const int again = connectTo(stale);
    ASSERT_GE(again, 0);
    ASSERT_EQ(::send(again, "again\n", 6, MSG_NOSIGNAL), 6);
    EXPECT_TRUE(spinUntil([&] { return lines.contains("again"); })) << "the first listener no longer reads";
    ::close(again);
}

TEST_F(UnixListenSocketTest, ClosingRemovesOnlyItsOwnSocketFile)
{
    const std::string path = pathOf("links");
    {
        UnixListenSocket socket;
        ASSERT_EQ(socket.listen(path), UnixListenSocket::Outcome::Listening);
        socket.close();
        EXPECT_EQ(inodeOf(path), 0u) << "the socket file stays behind after closing";
        EXPECT_LT(connectTo(path), 0);
    }

    // A program started later took the name over (ours was removed by hand): closing leaves its socket.
    UnixListenSocket first;
    ASSERT_EQ(first.listen(path), UnixListenSocket::Outcome::Listening);
    // The identity is taken while `first` still listens, because it is needed after the socket has
    // been closed.
    const host::SocketFileIdentity ours = first.socketFile();
    // unlink() takes away only the name. `first` goes on listening without one, and `later` finds
    // the path free to bind.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    UnixListenSocket later;
    ASSERT_EQ(later.listen(path), UnixListenSocket::Outcome::Listening);
    first.close();
    host::removeSocketFileIfOurs(ours);
    // Neither close() nor removeSocketFileIfOurs() may go by the path alone: the name is the same,
    // but the file there now belongs to `later`.
    EXPECT_EQ(inodeOf(path), later.socketFile().inode);
    const int client = connectTo(path);
    EXPECT_GE(client, 0) << "the later program's socket no longer answers";
    ::close(client);

    // Destroying the listener closes it too.
    {
        UnixListenSocket scoped;
        ASSERT_EQ(scoped.listen(pathOf("scoped")), UnixListenSocket::Outcome::Listening);
    }
    EXPECT_EQ(inodeOf(pathOf("scoped")), 0u);
}

TEST_F(UnixListenSocketTest, RefusesAPathTooLongForASocketAddress)
{
    UnixListenSocket socket;
    // The file name alone has as many characters as sun_path has bytes, so with the folder in
    // front it cannot fit. The result must be Failed, not Busy, as no other listener is involved.
    EXPECT_EQ(socket.listen(pathOf(std::string(sizeof(sockaddr_un::sun_path), 'x').c_str())),
              UnixListenSocket::Outcome::Failed);
    EXPECT_FALSE(socket.isListening());
}

}  // namespace
