/*
 * Runs UnixStreamSocket against a real listening socket in a temporary folder, with the test
 * holding the server end as a plain blocking descriptor. The fixture binds the listener before
 * each test, connectPair() joins the two ends, and Recorder logs the socket's signals so that
 * their order can be compared. Signals are expected while spinUntil() runs the event loop, not
 * inside connectToPath(), write() or flush(), so a test can act on the peer before the socket
 * notices. Transfers too large for the kernel's buffers move the peer to a thread, as its blocking
 * calls would stop that loop.
 */
#include "platform/unix_stream_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <cstring>
#include <memory>
#include <thread>

#include "support/run_task.h"

namespace {

using mirrow::host::platform::UnixStreamSocket;
using mirrow::test::spinUntil;

// Binds a Unix socket at `path`; listens unless told not to (a file nobody accepts on, as a dead server
// leaves).
int bindSocket(const QString &path, bool listening = true)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The closing NUL is not copied; the zeroed address supplies it, provided the name is shorter
    // than sun_path.
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        (listening && ::listen(fd, 4) != 0)) {
        // A non-fatal failure, because ASSERT cannot be used in a function that returns a value.
        // The descriptor is returned even then, and is -1 if socket() itself failed.
        ADD_FAILURE() << "cannot bind " << name.constData() << ": " << std::strerror(errno);
    }
    // The caller owns the descriptor and closes it; the socket file stays until the folder is
    // removed.
    return fd;
}

// Every signal of a socket, in the order it came.
struct Recorder {
    // The handlers hold this recorder's address, so it must stay where it was built for as long as
    // signals can arrive.
    explicit Recorder(UnixStreamSocket *socket)
    {
        QObject::connect(socket, &UnixStreamSocket::connected, [this] { events << "connected"; });
        // Takes everything at once, so nothing stays in the socket's own buffer. The test of
        // unread bytes has to remove this handler first.
        QObject::connect(socket, &UnixStreamSocket::readyRead, [this, socket] {
            events << "readyRead";
            received += socket->readAll();
        });
        QObject::connect(socket, &UnixStreamSocket::errorOccurred, [this, socket] {
            events << "error";
            error = socket->errorString();
        });
        QObject::connect(socket, &UnixStreamSocket::disconnected, [this] { events << "disconnected"; });
    }
    QStringList events;
    QByteArray received;
    QString error;
};

// Bytes that reveal lost or reordered blocks. i * 131 alone repeats every 256 bytes, so a missing
// 4096-byte block would not show; i / 4099 shifts the sequence by one every 4099 bytes. Byte 3 is
// 137, for example, while byte 4099 is 138.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 4099) & 0xff);
    return bytes;
}

// A listening socket in a private folder, and the server end of the one connection the test makes.
class UnixStreamSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The default action, so a write to a closed peer that raised SIGPIPE would end the test program.
        std::signal(SIGPIPE, SIG_DFL);
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath(QStringLiteral("peer.sock"));
        listener = bindSocket(path);
    }
    void TearDown() override
    {
        // `peer` is -1 when nothing was accepted or closePeer() has already run. TearDown() also
        // runs after a failed ASSERT, so the descriptors are released then too.
        if (peer >= 0)
            ::close(peer);
        ::close(listener);
    }

    // Connects `socket` and accepts its connection as `peer`; the connected() signal comes only afterwards.
    void connectPair(UnixStreamSocket &socket, Recorder &recorder)
    {
        socket.connectToPath(path);
        EXPECT_TRUE(recorder.events.isEmpty()) << "a signal came inside connectToPath()";
        // This accept blocks without running the event loop, so connectToPath() must already have
        // started the connection, or the test would hang here.
        peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        // A failing ASSERT leaves only this helper; the calling test carries on.
        ASSERT_GE(peer, 0);
        ASSERT_TRUE(spinUntil([&] { return recorder.events.contains("connected"); }));
        ASSERT_EQ(socket.state(), UnixStreamSocket::State::Connected);
    }

    void closePeer()
    {
        ::close(peer);
        // Keeps TearDown() from closing the same number again, when it might already belong to
        // another descriptor.
        peer = -1;
    }

    QTemporaryDir folder;
    QString path;
    int listener = -1;
    int peer = -1;
};

TEST_F(UnixStreamSocketTest, ExchangesBytesBothWaysAndShowsThePeersCredentials)
{
    UnixStreamSocket socket;
    Recorder recorder(&socket);
    connectPair(socket, recorder);

    ucred credentials{};
    socklen_t length = sizeof credentials;
    // Both ends belong to this process, so the peer's user must be our own effective user. It also
    // shows that socketDescriptor() is the real connected descriptor.
    ASSERT_EQ(::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length),
              0);
    EXPECT_EQ(credentials.uid, ::geteuid());

    EXPECT_EQ(socket.write("ping"), 4);
    // The recv() below blocks without running the event loop, so the bytes have to leave the
    // socket here.
    socket.flush();
    char buffer[16] = {};
    // The buffer is zeroed and larger than the message, which gives the four received bytes the
    // NUL that the string comparison needs.
    EXPECT_EQ(::recv(peer, buffer, sizeof buffer, 0), 4);
    EXPECT_STREQ(buffer, "ping");

    ASSERT_EQ(::send(peer, "pong", 4, 0), 4);
    ASSERT_TRUE(spinUntil([&] { return recorder.received == "pong"; }));
    EXPECT_EQ(recorder.events, (QStringList{"connected", "readyRead"}));
}

TEST_F(UnixStreamSocketTest, ALargeWriteToASlowReaderArrivesWholeAndInOrder)
{
    UnixStreamSocket socket;
    Recorder recorder(&socket);
    connectPair(socket, recorder);

    // 6,291,473 bytes, an odd number, so the halves differ: 3,145,736 and 3,145,737.
    const QByteArray sent = pattern(6 * 1024 * 1024 + 17);
    QByteArray arrived;
    std::atomic<bool> done = false;
    std::thread reader([&] {
        char chunk[32 * 1024];
        // At most 32 KiB are taken per round with a pause of 1 ms, which needs at least 193 rounds
        // and keeps the kernel's buffer full for much of the transfer.
        while (arrived.size() < sent.size()) {
            const ssize_t got = ::recv(peer, chunk, sizeof chunk, 0);
            if (got <= 0)
                break;
            arrived.append(chunk, got);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Set after a failed recv() as well, so the wait below ends at once and the size check
        // reports what is missing.
        done = true;
    });
    // Two writes, so the second queues behind bytes the kernel has not taken yet.
    const qsizetype half = sent.size() / 2;
    EXPECT_EQ(socket.write(sent.left(half)), half);
    EXPECT_EQ(socket.write(sent.mid(half)), sent.size() - half);
    // No event loop has run yet and the kernel cannot hold all of this, so part of it must still
    // be queued in the socket.
    EXPECT_GT(socket.bytesToWrite(), 0);
    EXPECT_TRUE(spinUntil([&] { return done.load(); }, std::chrono::seconds(60)));
    ::shutdown(peer, SHUT_RDWR);
    // The shutdown before this wakes a reader still blocked in recv() after a timed-out wait, so
    // join() cannot hang. `arrived` is read here only once the thread has ended.
    reader.join();
    EXPECT_EQ(socket.bytesToWrite(), 0);
    EXPECT_TRUE(arrived == sent) << "arrived " << arrived.size() << " of " << sent.size() << " bytes";
    // The loop does not run again after the shutdown, so no error or disconnection belongs in the
    // list.
    EXPECT_EQ(recorder.events, QStringList{"connected"});
}

// A reader that does not take what arrives leaves the rest in the kernel: the peer is held up, not buffered.
TEST_F(UnixStreamSocketTest, BytesNobodyTakesStayBoundedAndArriveWholeOnceRead)
{
    UnixStreamSocket socket;
    Recorder recorder(&socket);
    connectPair(socket, recorder);
    // Removes the recorder's handler, which would drain the socket; the counter connected next
    // takes nothing.
    QObject::disconnect(&socket, &UnixStreamSocket::readyRead, nullptr, nullptr);
    int readyReads = 0;
    QObject::connect(&socket, &UnixStreamSocket::readyRead, [&] { ++readyReads; });

    const QByteArray sent = pattern(8 * 1024 * 1024);
    // Atomic because the test reads it while the writer thread is still adding to it.
    std::atomic<qsizetype> written = 0;
    std::thread writer([&] {
        while (written < sent.size()) {
            const ssize_t put =
                ::send(peer, sent.constData() + written, size_t(sent.size() - written), MSG_NOSIGNAL);
            if (put <= 0)
                break;
            written += put;
        }
    });
    EXPECT_TRUE(spinUntil([&] { return readyReads > 0; }));
    // Let the event loop run with nothing taken: the socket must stop reading rather than keep growing.
    spinUntil([] { return false; }, std::chrono::milliseconds(200));
    // Two bounds show the back-pressure: the socket holds less than 1 MiB of the 8 MiB, and the
    // writer is stuck in send() with bytes left over.
    EXPECT_LT(socket.bytesAvailable(), 1024 * 1024);
    EXPECT_LT(written.load(), sent.size());

    QByteArray arrived;
    EXPECT_TRUE(spinUntil(
        [&] {
            // Reading inside the condition alternates with the event loop. Each readAll() makes
            // room, and the socket must then resume reading by itself, or the wait times out.
            arrived += socket.readAll();
            return arrived.size() >= sent.size();
        },
        std::chrono::seconds(60)));
    ::shutdown(peer, SHUT_RDWR);
    writer.join();
    EXPECT_TRUE(arrived == sent) << "arrived " << arrived.size() << " of " << sent.size() << " bytes";
}

TEST_F(UnixStreamSocketTest, APeerThatClosesGivesItsLastBytesThenAnErrorAndADisconnection)
{
    UnixStreamSocket socket;
    Recorder recorder(&socket);
    connectPair(socket, recorder);

    ASSERT_EQ(::send(peer, "bye", 3, 0), 3);
    // The three bytes are already in the kernel's queue, so closing does not lose them; the socket
    // must hand them over before it reports the end.
    closePeer();
    ASSERT_TRUE(spinUntil([&] { return recorder.events.contains("disconnected"); }));
    EXPECT_EQ(recorder.events, (QStringList{"connected", "readyRead", "error", "disconnected"}));
    EXPECT_EQ(recorder.received, "bye");
    EXPECT_FALSE(recorder.error.isEmpty());
    EXPECT_EQ(socket.state(), UnixStreamSocket::State::Unconnected);
    EXPECT_EQ(socket.socketDescriptor(), -1);
    // Once disconnected, write() refuses with -1 instead of queuing bytes for a later connection.
    EXPECT_EQ(socket.write("late"), -1);
}

// Writing to a peer that has gone, before its close was seen, reports the loss instead of raising SIGPIPE.
TEST_F(UnixStreamSocketTest, AWriteToAPeerThatHasGoneIsAnErrorAndNeverASignal)
{
    UnixStreamSocket socket;
    Recorder recorder(&socket);
    connectPair(socket, recorder);

    closePeer();
    const QByteArray bytes = pattern(512 * 1024);
    // The results of these writes are left unchecked. What counts is that the loss is not
    // signalled until the event loop runs.
    socket.write(bytes);
    socket.write(bytes);
    socket.flush();
    EXPECT_EQ(recorder.events, QStringList{"connected"}) << "write() and flush() must not emit";
    ASSERT_TRUE(spinUntil([&] { return recorder.events.contains("disconnected"); }));
    EXPECT_EQ(recorder.events, (QStringList{"connected", "error", "disconnected"}));
    EXPECT_FALSE(recorder.error.isEmpty());
}

// The path comes from a function because the folder exists only once the test runs. It may also
// create the file that the case needs, and has to be a lambda without captures to convert to the
// pointer.
struct ConnectFailure {
    const char *name;
    // The path to connect to, in the test's folder.
    QString (*path)(const QString &folder);
};

class UnixStreamSocketConnectFailure : public UnixStreamSocketTest,
                                       public ::testing::WithParamInterface<ConnectFailure> {};

TEST_P(UnixStreamSocketConnectFailure, IsReportedAfterTheCallReturns)
{
    const QString target = GetParam().path(folder.path());
    UnixStreamSocket socket;
    Recorder recorder(&socket);
    socket.connectToPath(target);
    EXPECT_TRUE(recorder.events.isEmpty()) << "a signal came inside connectToPath()";
    ASSERT_TRUE(spinUntil([&] { return !recorder.events.isEmpty(); }));
    // Nothing more follows the error.
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    // A connection that never came up gives an error alone; "disconnected" is kept for one that
    // was established.
    EXPECT_EQ(recorder.events, QStringList{"error"});
    EXPECT_FALSE(recorder.error.isEmpty());
    EXPECT_EQ(socket.state(), UnixStreamSocket::State::Unconnected);
    EXPECT_EQ(socket.write("x"), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UnixStreamSocketConnectFailure,
    ::testing::Values(ConnectFailure{"Missing",
                                     [](const QString &dir) { return dir + QStringLiteral("/absent.sock"); }},
                      ConnectFailure{"LongerThanSunPath",
                                     [](const QString &dir) {
                                         // The name alone fills sun_path, so with the folder in
                                         // front it is too long whatever the folder is called.
                                         return dir + QLatin1Char('/') +
                                                QString(sizeof(sockaddr_un::sun_path), 'x');
                                     }},
                      ConnectFailure{"Empty", [](const QString &) { return QString(); }},
                      ConnectFailure{"NobodyListening",
                                     [](const QString &dir) {
                                         const QString path = dir + QStringLiteral("/stale.sock");
                                         ::close(bindSocket(path, false));
                                         return path;
                                     }},
                      ConnectFailure{"NotASocket",
                                     [](const QString &dir) {
                                         // The file exists but is no socket; it is closed when
                                         // `file` goes out of scope, before the connection is
                                         // tried.
                                         const QString path = dir + QStringLiteral("/plain-file");
                                         QFile file(path);
                                         EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                                         return path;
                                     }}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// What a handler does to the socket from inside one of its signals; nothing may follow it.
enum class HandlerAction { Abort, Delete, DeleteLater };

struct HandlerCase {
    const char *name;
    // The label passed to act(), not the signal's own name: errorOccurred is "error" here.
    const char *signal;
    HandlerAction action;
};

class UnixStreamSocketHandler : public UnixStreamSocketTest,
                                public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(UnixStreamSocketHandler, MayEndTheSocketFromInsideASignal)
{
    const HandlerCase &which = GetParam();
    // On the heap because some handlers delete it. The QPointer turns null when that happens,
    // which is how the end of the test can tell.
    auto *socket = new UnixStreamSocket;
    QPointer<UnixStreamSocket> watch(socket);
    QStringList events;
    // Logs first and acts second, so the chosen signal is always in the list. `socket` is captured
    // by value, and nothing captured is used after the delete.
    auto act = [&, socket](const char *signal) {
        events << signal;
        if (qstrcmp(signal, which.signal) != 0)
            return;
        switch (which.action) {
        case HandlerAction::Abort:
            socket->abort();
            break;
        case HandlerAction::Delete:
            delete socket;
            break;
        case HandlerAction::DeleteLater:
            // disconnect() cuts off the handlers, so later signals would not show in `events`.
            // This case instead shows that the socket is destroyed once control is back in the
            // event loop.
            socket->disconnect();
            socket->abort();
            socket->deleteLater();
            break;
        }
    };
    QObject::connect(socket, &UnixStreamSocket::connected, [act] { act("connected"); });
    QObject::connect(socket, &UnixStreamSocket::readyRead, [act] { act("readyRead"); });
    QObject::connect(socket, &UnixStreamSocket::errorOccurred, [act] { act("error"); });
    QObject::connect(socket, &UnixStreamSocket::disconnected, [act] { act("disconnected"); });

    socket->connectToPath(path);
    peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(peer, 0);
    // Data and close are both waiting before the loop first runs, so all four signals are due.
    // AbortOnReadyRead must then log "connected" and "readyRead" and drop the error and the
    // disconnection.
    ASSERT_EQ(::send(peer, "data", 4, 0), 4);
    closePeer();
    ASSERT_TRUE(spinUntil([&] { return events.contains(which.signal); }));
    spinUntil([] { return false; }, std::chrono::milliseconds(100));

    EXPECT_EQ(events.last(), which.signal)
        << "a signal came after the handler ended the socket: " << events.join(' ').toStdString();
    // Aborting leaves the object alive and reusable, so the test deletes it here. After that the
    // null check below holds for all three actions.
    if (which.action == HandlerAction::Abort) {
        ASSERT_TRUE(watch);
        EXPECT_EQ(watch->state(), UnixStreamSocket::State::Unconnected);
        EXPECT_EQ(watch->socketDescriptor(), -1);
        delete watch.data();
    }
    EXPECT_TRUE(watch.isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnixStreamSocketHandler,
    ::testing::Values(HandlerCase{"AbortOnConnected", "connected", HandlerAction::Abort},
                      HandlerCase{"AbortOnReadyRead", "readyRead", HandlerAction::Abort},
                      HandlerCase{"DeleteOnReadyRead", "readyRead", HandlerAction::Delete},
                      HandlerCase{"DeleteLaterOnReadyRead", "readyRead", HandlerAction::DeleteLater},
                      HandlerCase{"AbortOnError", "error", HandlerAction::Abort},
                      HandlerCase{"DeleteOnError", "error", HandlerAction::Delete},
                      HandlerCase{"DeleteOnDisconnected", "disconnected", HandlerAction::Delete}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// A connection given up before it came up reports nothing.
TEST_F(UnixStreamSocketTest, AbortBeforeTheConnectionIsReportedSilencesIt)
{
    UnixStreamSocket socket;
    Recorder recorder(&socket);
    socket.connectToPath(path);
    // The kernel has already queued this connection at the listener, so abort() must also cancel
    // the connected() that was still to come.
    socket.abort();
    UnixStreamSocket failing;
    Recorder failed(&failing);
    failing.connectToPath(folder.filePath(QStringLiteral("absent.sock")));
    // Here it is the report of a failed connection that is pending, and it must be dropped in the
    // same way.
    failing.abort();
    // Gives a wrongly kept report time to arrive; without running the loop the empty lists would
    // prove nothing.
    spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(recorder.events.isEmpty()) << recorder.events.join(' ').toStdString();
    EXPECT_TRUE(failed.events.isEmpty()) << failed.events.join(' ').toStdString();
}

}  // namespace
