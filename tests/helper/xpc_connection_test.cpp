// The connection stand-in against a bare socket server that the test scripts byte by byte.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QThread>
#include <QtEndian>
#include <atomic>

#include "helper/zpq_helper_proxy.h"
#include "helper_fixture.h"
#include "platform/xpc_connection.h"
#include "support/run_task.h"

using namespace mirrow;
using namespace mirrow::host;
using namespace mirrow::host::xpc;
using namespace std::chrono_literals;

namespace {

// Plays the service's side of a local socket by hand and checks what the connection under test
// does in return. RawServer decodes incoming requests on the test's thread, while Observed
// collects replies, errors and connection events from whichever thread delivers them. A test sends
// a message, spins until the request is in `requests`, writes bytes back through last(), and spins
// again until the expected count is reached. The spinning is essential: the server's slots run on
// the same thread as the test, so nothing is accepted or read unless the test waits.
constexpr auto kService = "com.example.service";

// A server on the test's thread that hands every request to the test.
class RawServer {
public:
    // The socket file is named after the service, here com.example.service.sock. A leftover file
    // would make listen() fail, so it is removed first. The result is kept in `listening` because
    // a gtest ASSERT cannot be used in a constructor.
    explicit RawServer(const QString &folder)
    {
        const QString path = QDir(folder).filePath(QString(kService) + ".sock");
        QLocalServer::removeServer(path);
        listening = server.listen(path);
        QObject::connect(&server, &QLocalServer::newConnection, [this] {
            // Takes connections until none is pending, so several waiting at once are all picked
            // up.
            while (QLocalSocket *socket = server.nextPendingConnection()) {
                sockets.append(socket);
                // Each socket has its own reader at the same index, so half a frame left by a
                // dropped connection cannot mix with the bytes of the next one. Entries are not
                // removed on disconnect, which keeps the captured index valid.
                readers.append(std::make_shared<FrameReader>());
                const qsizetype index = sockets.size() - 1;
                QObject::connect(socket, &QLocalSocket::readyRead, [this, socket, index] {
                    const QByteArray bytes = socket->readAll();
                    received.append(bytes);
                    readers[index]->append(bytes);
                    // One read may hold several frames or only part of one: complete frames are
                    // taken out here and the rest waits in the reader.
                    while (auto payload = readers[index]->next())
                        requests.append(*decodeRequest(*payload));
                });
            }
        });
    }
    // The newest socket, even if it has since disconnected. The server owns the sockets, so
    // callers must not delete them.
    QLocalSocket *last() { return sockets.isEmpty() ? nullptr : sockets.last(); }

    QLocalServer server;
    bool listening = false;
    QList<QLocalSocket *> sockets;
    QList<std::shared_ptr<FrameReader>> readers;
    QList<XpcRequest> requests;
    // Raw bytes before framing, so that a test can prove that nothing at all arrived, not just no
    // complete request.
    QByteArray received;
};

// What the connection reported, from whichever thread it reported it.
struct Observed {
    // Guards the two lists; the counters and the flag are atomic because tests read them without
    // the lock.
    QMutex mutex;
    QList<QJsonArray> replies;
    QList<XpcMessageError> errors;
    std::atomic<int> invalidated{0};
    std::atomic<int> interrupted{0};
    // Only ever goes from true to false, so a single call on the main thread is remembered. It
    // also stays true when no handler ran, so check it after a reply or an error has been seen.
    std::atomic<bool> offMainThread{true};

    void noteThread()
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            offMainThread = false;
    }
    // The handler captures a bare pointer to this object, so it must not be called once the
    // fixture is gone.
    XpcReplyHandler reply()
    {
        return [this](const QJsonArray &values) {
            noteThread();
            QMutexLocker lock(&mutex);
            replies.append(values);
        };
    }
    XpcErrorHandler error()
    {
        return [this](const XpcMessageError &e) {
            noteThread();
            QMutexLocker lock(&mutex);
            errors.append(e);
        };
    }
    int replyCount()
    {
        QMutexLocker lock(&mutex);
        return int(replies.size());
    }
    int errorCount()
    {
        QMutexLocker lock(&mutex);
        return int(errors.size());
    }
    // Gives 0 when there is no error yet, so tests wait for errorCount() before they compare the
    // code.
    int lastErrorCode()
    {
        QMutexLocker lock(&mutex);
        return errors.isEmpty() ? 0 : errors.last().code;
    }
};

class XpcConnectionTest : public ::testing::Test {
protected:
    // The default uid matches RawServer, which runs as the test's own user. The handlers are set
    // before resume(), so a failure right after the start is counted too.
    std::shared_ptr<XpcConnection> connect(uid_t expectedUid = ::getuid())
    {
        XpcSettings settings;
        settings.socketFolder = world.socketFolder();
        settings.expectedPeerUid = expectedUid;
        auto connection = XpcConnection::create(kService, XpcConnection::kPrivilegedMachServiceOption, settings);
        connection->setInvalidationHandler([this] {
            observed.noteThread();
            ++observed.invalidated;
        });
        connection->setInterruptionHandler([this] {
            observed.noteThread();
            ++observed.interrupted;
        });
        connection->resume();
        return connection;
    }
    // Lets stray events through, so that something that should not happen has had its chance.
    static void settle() { test::spinUntil([] { return false; }, 100ms); }

    test::HelperWorld world;
    Observed observed;
};

TEST_F(XpcConnectionTest, EachReplyArrivesOnceAndOffTheMainThread)
{
    RawServer raw(world.socketFolder());
    ASSERT_TRUE(raw.listening);
    auto connection = connect();
    connection->send("ping:", {1}, observed.reply(), observed.error());
    ASSERT_TRUE(test::spinUntil([&] { return raw.requests.size() == 1; }));
    EXPECT_EQ(raw.requests[0].method, "ping:");
    EXPECT_EQ(raw.requests[0].args, QJsonArray{1});

    // The id is copied from the decoded request, since a reply is matched to its message by id.
    const QByteArray reply = encodeReply({raw.requests[0].id, {QStringLiteral("pong")}});
    raw.last()->write(reply + reply);  // a second reply with the same id finds nothing
    ASSERT_TRUE(test::spinUntil([&] { return observed.replyCount() == 1; }));
    // The wait above ends at the first reply; this gives the duplicate time to show up before the
    // count is checked again.
    settle();
    EXPECT_EQ(observed.replyCount(), 1);
    EXPECT_EQ(observed.errorCount(), 0);
    EXPECT_TRUE(observed.offMainThread);
    EXPECT_EQ(observed.invalidated, 0);
}

TEST_F(XpcConnectionTest, MessagesSentBeforeResumeWaitForIt)
{
    RawServer raw(world.socketFolder());
    // Built by hand because connect() already calls resume().
    XpcSettings settings{world.socketFolder(), ::getuid()};
    auto connection = XpcConnection::create(kService, 0, settings);
    connection->send("early:", {}, observed.reply(), observed.error());
    settle();
    EXPECT_TRUE(raw.sockets.isEmpty());
    connection->resume();
    ASSERT_TRUE(test::spinUntil([&] { return raw.requests.size() == 1; }));
}

// `name` becomes the suffix of the gtest case, so it must be unique and hold only letters, digits
// or underscores.
struct BadInput {
    const char *name;
    QByteArray bytes;
};

class XpcBadFrame : public XpcConnectionTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(XpcBadFrame, DropsTheConnectionWithAnErrorAndNeverCrashes)
{
    RawServer raw(world.socketFolder());
    auto connection = connect();
    // Two messages are left pending, to show that each gets its own error while the invalidation
    // is reported once.
    connection->send("first:", {}, observed.reply(), observed.error());
    connection->send("second:", {}, observed.reply(), observed.error());
    ASSERT_TRUE(test::spinUntil([&] { return raw.requests.size() == 2; }));
    raw.last()->write(GetParam().bytes);
    // The pending messages fail and the invalidation handler runs, in no promised order.
    ASSERT_TRUE(test::spinUntil([&] { return observed.errorCount() == 2 && observed.invalidated > 0; }));
    EXPECT_EQ(observed.lastErrorCode(), kXpcConnectionInvalid);
    EXPECT_EQ(observed.invalidated, 1);
    EXPECT_EQ(observed.replyCount(), 0);

    // The connection stays dead: later messages fail without reaching the service.
    connection->send("third:", {}, observed.reply(), observed.error());
    ASSERT_TRUE(test::spinUntil([&] { return observed.errorCount() == 3; }));
    EXPECT_EQ(raw.requests.size(), 2);
    EXPECT_EQ(observed.invalidated, 1);
}

// A frame header alone: four bytes, big-endian, with no payload after them. A length of 1 gives 00
// 00 00 01. The buffer may start uninitialized because all four bytes are overwritten.
QByteArray lengthOnly(quint32 length)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(length, bytes.data());
    return bytes;
}

// The first three inputs are properly framed but carry unusable content; the last two are bare
// headers. PastTheCap must be refused on its length alone, since no payload ever follows.
INSTANTIATE_TEST_SUITE_P(
    Inputs, XpcBadFrame,
    ::testing::Values(BadInput{"NotJson", encodeFrame("{not json")}, BadInput{"NotAnObject", encodeFrame("[1]")},
                      BadInput{"NoId", encodeFrame(R"({"reply":[]})")},
                      BadInput{"PastTheCap", lengthOnly(quint32(kMaxFramePayloadBytes) + 1)},
                      BadInput{"EmptyFrame", lengthOnly(0)}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// No RawServer is created, so nothing listens in the folder. This must count as invalid, not as
// interrupted, which is kept for a peer that was reached and then lost.
TEST_F(XpcConnectionTest, AServiceThatIsNotThereInvalidatesTheConnection)
{
    auto connection = connect();
    connection->send("hello:", {}, observed.reply(), observed.error());
    ASSERT_TRUE(test::spinUntil([&] { return observed.invalidated == 1; }));
    ASSERT_TRUE(test::spinUntil([&] { return observed.errorCount() == 1; }));
    EXPECT_EQ(observed.lastErrorCode(), kXpcConnectionInvalid);
    EXPECT_EQ(observed.interrupted, 0);
}

TEST_F(XpcConnectionTest, AnUnprotectedSocketFolderIsNotTrusted)
{
    RawServer raw(world.socketFolder());
    // The folder still belongs to the expected user, so its mode alone must cause the refusal. The
    // server is already listening, so an empty `sockets` means that no connection was attempted.
    ASSERT_EQ(::chmod(QFile::encodeName(world.socketFolder()).constData(), 0777), 0);
    auto connection = connect();
    connection->send("hello:", {}, observed.reply(), observed.error());
    ASSERT_TRUE(test::spinUntil([&] { return observed.invalidated == 1; }));
    settle();
    EXPECT_TRUE(raw.sockets.isEmpty()) << "nothing may connect through a folder others can write";
}

TEST_F(XpcConnectionTest, APeerOfAnotherUserGetsNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to hand the socket folder to another user";
    RawServer raw(world.socketFolder());
    // Any uid other than the test's own will do. The folder is handed to this user so that its
    // owner matches the expected uid; the mismatch is then the server process, which still runs as
    // the test's user. The group argument -1 leaves the group unchanged.
    const uid_t other = ::getuid() + 4242;
    ASSERT_EQ(::chown(QFile::encodeName(world.socketFolder()).constData(), other, -1), 0);
    auto connection = connect(other);
    connection->send("secret:", {QStringLiteral("token")}, observed.reply(), observed.error());
    ASSERT_TRUE(test::spinUntil([&] { return observed.invalidated == 1; }));
    settle();
    EXPECT_EQ(raw.sockets.size(), 1) << "the link was opened to read the peer's credentials";
    EXPECT_TRUE(raw.received.isEmpty()) << "nothing is sent to an unverified peer";
    EXPECT_EQ(observed.lastErrorCode(), kXpcConnectionInvalid);
}

TEST_F(XpcConnectionTest, ADroppedPeerInterruptsAndTheNextMessageConnectsAgain)
{
    RawServer raw(world.socketFolder());
    auto connection = connect();
    connection->send("one:", {}, observed.reply(), observed.error());
    ASSERT_TRUE(test::spinUntil([&] { return raw.requests.size() == 1; }));
    // Closes the link at once from the service's side while "one:" is still unanswered.
    raw.last()->abort();
    ASSERT_TRUE(test::spinUntil([&] { return observed.interrupted == 1; }));
    ASSERT_TRUE(test::spinUntil([&] { return observed.errorCount() == 1; }));
    EXPECT_EQ(observed.lastErrorCode(), kXpcConnectionInterrupted);

    // An interrupted connection stays usable, unlike an invalid one: this message opens a second
    // socket. "one:" is not sent again, so the request count goes from 1 to 2.
    connection->send("two:", {}, observed.reply(), observed.error());
    ASSERT_TRUE(test::spinUntil([&] { return raw.requests.size() == 2; }));
    EXPECT_EQ(raw.sockets.size(), 2);
    // `requests` runs across both connections, so index 1 is "two:", and last() is now the new
    // socket. A reply without values still counts as a reply.
    raw.last()->write(encodeReply({raw.requests[1].id, {}}));
    ASSERT_TRUE(test::spinUntil([&] { return observed.replyCount() == 1; }));
    EXPECT_EQ(observed.invalidated, 0);
}

TEST_F(XpcConnectionTest, AReleasedConnectionCallsNothing)
{
    RawServer raw(world.socketFolder());
    auto connection = connect();
    connection->send("slow:", {}, observed.reply(), observed.error());
    ASSERT_TRUE(test::spinUntil([&] { return raw.requests.size() == 1; }));
    // Kept from before the release: seeing this socket disconnect proves that dropping the
    // connection closed the link, even with a message pending.
    QLocalSocket *peer = raw.last();
    connection.reset();
    ASSERT_TRUE(test::spinUntil([&] { return peer->state() == QLocalSocket::UnconnectedState; }));
    settle();
    EXPECT_EQ(observed.replyCount() + observed.errorCount(), 0);
    EXPECT_EQ(observed.invalidated + observed.interrupted, 0);
}

TEST_F(XpcConnectionTest, HelperProxiesNeedTheHelperProtocolAndCheckEveryReply)
{
    RawServer raw(world.socketFolder());
    auto connection = connect();
    // Each check leaves one condition unmet: no interface, the wrong interface, then a null
    // connection beside one that is set up properly.
    EXPECT_EQ(helperProxy(connection, {}), nullptr) << "no remote interface set";
    connection->setRemoteObjectInterface({"SomethingElse"});
    EXPECT_EQ(helperProxy(connection, {}), nullptr);
    connection->setRemoteObjectInterface(zpqHelperInterface());
    EXPECT_EQ(helperProxy(nullptr, {}), nullptr);

    auto proxy = helperProxy(connection, observed.error());
    ASSERT_NE(proxy, nullptr);
    // The weights tell the callbacks apart: access adds 1, status adds 10 for up and 100 for down.
    // A total of exactly 10 therefore means one status answer of true and no call from the
    // malformed access reply, which would have made it 11.
    std::atomic<int> completions{0};
    proxy->access("/core", [&](bool, QString, QString) { ++completions; });
    proxy->getStatusWithCompletion([&](bool up) { completions += up ? 10 : 100; });
    ASSERT_TRUE(test::spinUntil([&] { return raw.requests.size() == 2; }));
    EXPECT_EQ(raw.requests[0].method, "access:completion:");
    EXPECT_EQ(raw.requests[0].args, QJsonArray{"/core"});
    // access answers with the wrong kinds; the status answer is well formed.
    raw.last()->write(encodeReply({raw.requests[0].id, {1, 2, 3}}) + encodeReply({raw.requests[1].id, {true}}));
    ASSERT_TRUE(test::spinUntil([&] { return completions == 10 && observed.errorCount() == 1; }));
    EXPECT_EQ(observed.lastErrorCode(), kXpcReplyInvalid);
    // A reply of the wrong kinds fails only its own message; the connection survives, unlike after
    // a malformed frame.
    EXPECT_EQ(observed.invalidated, 0);
}

}  // namespace
