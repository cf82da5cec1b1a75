/*
 * Checks how an app link or the arguments of a later launch reach the program that is already
 * running, and how an address is handed to the desktop's opener. Some tests call the host
 * functions directly, with socket files in a temporary folder and the event loop turned by
 * spinUntil(). Two others start the built program itself, with its home, settings and runtime
 * folders moved to a temporary place so that its socket is found there. The hand-over format is
 * tested separately, by parsing the JSON line and joining the startup-notification pieces.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "launch/hand_over.h"
#include "platform/deep_links.h"
#include "platform/url_launcher.h"
#include "plugins/plugins.h"
#include "support/loopback_deployment.h"

using namespace mirrow;

namespace {

// Turns the event loop in slices of up to 10 ms until the condition holds, and returns false once
// the limit has passed. The condition is tested first, so one that already holds returns true
// without handling any event. Sockets and coroutines of this thread make progress only while the
// loop turns.
template <typename Condition>
bool spinUntil(Condition condition, int limitMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A socket file that nobody listens on any more, as a program that was killed leaves it.
void leaveStaleSocket(const QString &path)
{
    // Binding creates the socket file, but listen() is never called and closing the descriptor
    // does not remove the file. What stays behind is a path that exists and refuses connections.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The name must be strictly shorter than the field: the address was zeroed, so at least one
    // NUL then remains after the copied bytes.
    ASSERT_LT(static_cast<size_t>(name.size()), sizeof(address.sun_path));
    memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd);
}

TEST(DeepLinksPlugin, FindsTheAppLinkAmongTheArguments)
{
    // Options before the link are passed over. A link may have the program's own scheme or be an
    // https address of the service, while other schemes and plain file names give no value.
    EXPECT_EQ(host::appLinkInArguments({"--lang=en", "mirrowvpn://open/faq"}), "mirrowvpn://open/faq");
    EXPECT_EQ(host::appLinkInArguments({"https://www.service.test/open/store?type=vip"}),
              "https://www.service.test/open/store?type=vip");
    EXPECT_FALSE(host::appLinkInArguments({"--uninstallDriver"}).has_value());
    EXPECT_FALSE(host::appLinkInArguments({"file:///etc/passwd", "javascript:alert(1)", "notes.txt"}).has_value());
}

TEST(DeepLinksPlugin, ALaterLaunchHandsItsLinkToTheRunningProgram)
{
    QTemporaryDir folder;
    const QString busy = folder.filePath("busy.links");
    const QString stale = folder.filePath("stale.links");

    EXPECT_FALSE(host::handOffAppLink(stale, "mirrowvpn://open/faq")) << "nobody listens yet";

    QLocalServer other;
    // A live listener has to be told from a leftover file: while this server answers, the program
    // must not take its path over.
    ASSERT_TRUE(other.listen(busy));
    EXPECT_FALSE(host::listenForAppLinks(busy)) << "another program receives the links already";
    other.close();

    leaveStaleSocket(stale);
    ASSERT_TRUE(host::listenForAppLinks(stale)) << "a socket left over by a killed program is taken over";

    auto links = host::sharedDeepLinks();
    QList<QUrl> received;
    const int subscription = links->subscribe([&received](const QUrl &link) { received.append(link); });

    // True only says that the text was handed over, not that the link was accepted. The second and
    // third calls return true as well, yet their links never reach the subscriber.
    EXPECT_TRUE(host::handOffAppLink(stale, "mirrowvpn://open/store?type=vip"));
    EXPECT_TRUE(host::handOffAppLink(stale, "javascript:alert(1)"));
    EXPECT_TRUE(host::handOffAppLink(stale, "mirrowvpn://open/" + QString(9000, 'a')));
    EXPECT_TRUE(host::handOffAppLink(stale, "https://www.service.test/open/faq"));
    ASSERT_TRUE(spinUntil([&] { return received.size() == 2; }));
    // The condition is never true, so this just turns the loop for another 100 ms. A link that
    // should have been dropped gets time to show up before the list is compared.
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(received, (QList<QUrl>{QUrl("mirrowvpn://open/store?type=vip"), QUrl("https://www.service.test/open/faq")}))
        << "links that are not app links, or too long, are dropped";

    // A peer that connects and says nothing is dropped after a short deadline, so idle ones cannot pile up.
    QLocalSocket idle;
    idle.connectToServer(stale);
    ASSERT_TRUE(idle.waitForConnected(2000));
    EXPECT_TRUE(spinUntil([&] { return idle.state() == QLocalSocket::UnconnectedState; }, 10000))
        << "the idle peer is still connected";

    // Links that arrive while nobody listens wait for the next listener.
    links->unsubscribe(subscription);
    // The only subscriber has just left, so this link has to be held until the next one
    // subscribes.
    host::deliverAppLink("mirrowvpn://open/menu");
    QList<QUrl> later;
    const int next = links->subscribe([&later](const QUrl &link) { later.append(link); });
    // The wait covers a held link that is delivered through the event loop and not within
    // subscribe() itself.
    ASSERT_TRUE(spinUntil([&] { return !later.isEmpty(); }));
    EXPECT_EQ(later.first(), QUrl("mirrowvpn://open/menu"));
    links->unsubscribe(next);
}

// The path is joined from string literals at compile time, so MIRROW_BUNDLE_DIR has to be defined
// as a quoted string.
QString hostBinary() { return QStringLiteral(MIRROW_BUNDLE_DIR "/Contents/MacOS/MirrowVPN"); }

TEST(DeepLinksPlugin, ASecondLaunchWithALinkEndsAfterHandingItOver)
{
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath("run"));
    // Only the owner may enter the folder, as is required of an XDG runtime directory.
    QFile::setPermissions(home.filePath("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Both programs get this same environment, so the second looks for the socket where the first
    // one made it. The private folders also keep the test away from the user's settings and from a
    // program that happens to be running.
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    // The first program starts as from scratch: its service and public-address look-ups go to loopback
    // ports nobody answers, never to an outside host.
    env.insert("MIRROW_FAKE_SERVICE_URL", QStringLiteral("http://%1").arg(mirrow::test::kNobodyOnLoopback));
    ASSERT_TRUE(mirrow::test::writeLoopbackDeployment(QStringLiteral(MIRROW_BUNDLE_DIR "/Contents/Resources/deployment.ini"),
                                                      home.filePath("deployment.ini")));
    env.insert("MIRROW_SETTINGS", home.filePath("deployment.ini"));

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(hostBinary(), {});
    ASSERT_TRUE(first.waitForStarted(5000));
    const QString socket = home.filePath("run/MirrowVPN.links");
    // Waits up to about 10 seconds, in 100 rounds of 100 ms. waitForFinished() serves as a pause
    // here, and it returns early if the program ends.
    for (int i = 0; i < 100 && !QFile::exists(socket); ++i)
        first.waitForFinished(100);
    ASSERT_TRUE(QFile::exists(socket)) << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(env);
    // The query carries a recognisable value, so the check at the end can tell whether it was
    // printed.
    second.start(hostBinary(), {"mirrowvpn://open/faq?code=123456"});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    // Each read removes what it returns, so the pieces are collected and the message is found even
    // when it arrives in two parts.
    QByteArray errors;
    for (int i = 0; i < 100 && !errors.contains("app link from a later launch"); ++i) {
        first.waitForFinished(100);
        errors += first.readAllStandardError();
    }
    EXPECT_EQ(first.state(), QProcess::Running) << "the first program keeps running";
    first.kill();
    first.waitForFinished(5000);
    EXPECT_TRUE(errors.contains("app link from a later launch: mirrowvpn://open/faq")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("123456")) << "the link's query is never printed";
}

}  // namespace

// What a later launch writes: one JSON line the running program reads back as the same arguments.
struct HandOverLineCase {
    const char *name;
    // Raw bytes as a launch passes them, which need not be valid UTF-8. The expected list may
    // therefore be shorter than this one.
    std::vector<std::string> arguments;
    QStringList expected;
};

class HandOverLine : public ::testing::TestWithParam<HandOverLineCase> {};

TEST_P(HandOverLine, ReadsBackAsTheSameArguments)
{
    const HandOverLineCase &c = GetParam();
    const std::string line = host::handOverLine(c.arguments);
    EXPECT_LT(line.size(), host::kMaxHandOverLineBytes);
    // The line ends at its first line break, so one inside an argument has to be written as an
    // escape.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
    QStringList decoded;
    for (const QJsonValue &value : document.object().value("reopen").toArray())
        decoded.append(value.toString());
    EXPECT_EQ(decoded, c.expected);
}

// The cases cover escaping, text outside ASCII and the two ways arguments get lost. Those that are
// not valid UTF-8 are left out one by one, so "ok" survives between them. When the whole would be
// too long, only the app link is kept, and with no link among the arguments the list is empty.
INSTANTIATE_TEST_SUITE_P(
    LaterLaunch, HandOverLine,
    ::testing::Values(
        HandOverLineCase{"Plain", {"--lang=en", "mirrowvpn://open/faq"}, {"--lang=en", "mirrowvpn://open/faq"}},
        HandOverLineCase{"QuotesBackslashesAndControls",
                         {"a\"b\\c", std::string("tab\there\nnext"), "\x01"},
                         {"a\"b\\c", "tab\there\nnext", "\x01"}},
        HandOverLineCase{"Unicode", {"--lang=zh_hans", "中文"}, {"--lang=zh_hans", "中文"}},
        HandOverLineCase{"InvalidUtf8IsLeftOut", {"\xff\xfe", "ok", "\xc0\xaf", "\xed\xa0\x80"}, {"ok"}},
        HandOverLineCase{"TooLongKeepsTheLinkAlone",
                         {std::string(9000, 'x'), "https://www.service.test/open/menu"},
                         {"https://www.service.test/open/menu"}},
        HandOverLineCase{"TooLongWithoutALinkKeepsNothing", {std::string(9000, 'x')}, {}}),
    [](const ::testing::TestParamInfo<HandOverLineCase> &param) { return std::string(param.param.name); });

// The launcher's notice of a later launch travels with the hand-over, so the running program can end it.
TEST(HandOverNotice, TheStartupIdAndActivationTokenGoWithTheArgumentsWhenTheyArePlainText)
{
    const struct {
        const char *name;
        host::LaunchNotice notice;
        // A null pointer means that the message must not contain the key at all, not even with an
        // empty value. The same holds for activationToken.
        const char *startupId;
        const char *activationToken;
    } cases[] = {
        {"both", {"xterm-1234_TIME5678", "tok:abc/123"}, "xterm-1234_TIME5678", "tok:abc/123"},
        {"none", {}, nullptr, nullptr},
        {"a line break is not passed on", {"id\nremove: ID=\"other\"", ""}, nullptr, nullptr},
        {"too long", {std::string(host::kMaxLaunchNoticeBytes + 1, 'a'), "t"}, nullptr, "t"},
    };
    // The two values are judged separately: in the last case the id is one byte over the limit and
    // is dropped, while the token "t" still goes along.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = host::handOverLine({"mirrowvpn://open/faq"}, c.notice);
        const QJsonObject message = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        // The arguments must arrive whatever becomes of the notice.
        EXPECT_EQ(message.value("reopen").toArray().size(), 1);
        EXPECT_EQ(message.contains("startupId"), c.startupId != nullptr);
        EXPECT_EQ(message.contains("activationToken"), c.activationToken != nullptr);
        if (c.startupId) {
            EXPECT_EQ(message.value("startupId").toString(), QString::fromLatin1(c.startupId));
        }
        if (c.activationToken) {
            EXPECT_EQ(message.value("activationToken").toString(), QString::fromLatin1(c.activationToken));
        }
    }
}

// The X11 startup-notification protocol: `remove: ID="…"` with its NUL, in 20-byte pieces; quotes and
// backslashes of the id escaped.
TEST(HandOverNotice, TheStartupRemovalIsSentInTwentyBytePieces)
{
    // Traced through: the quote and the backslash of the id each gain a backslash, which makes the
    // text 31 bytes long, or 32 with its NUL. That takes (32 + 19) / 20 = 2 pieces, 40 bytes
    // together.
    const QList<QByteArray> pieces = host::startupRemoveMessages("app-1\"x\\y_TIME42");
    QByteArray joined;
    for (const QByteArray &piece : pieces) {
        // The last piece has the full size too.
        EXPECT_EQ(piece.size(), host::kStartupMessageBytes);
        joined += piece;
    }
    const QByteArray expected = QByteArray("remove: ID=\"app-1\\\"x\\\\y_TIME42\"") + '\0';
    EXPECT_EQ(joined.left(expected.size()), expected);
    // What follows the message's own NUL is filled up with further NULs, 8 of them here.
    EXPECT_EQ(joined.mid(expected.size()), QByteArray(joined.size() - expected.size(), '\0'));
    EXPECT_EQ(pieces.size(), (expected.size() + 19) / 20);
}

TEST(DeepLinksPlugin, ALaterLaunchDoesNotHandOverToAFileNobodyListensOn)
{
    QTemporaryDir folder;
    // With no file at all there is nothing to connect to, and the launch must carry on as the
    // first one.
    EXPECT_FALSE(host::handOverToRunningProgram(folder.filePath("missing.links").toStdString(), {"--lang=en"}));
    const QString stale = folder.filePath("stale.links");
    leaveStaleSocket(stale);
    EXPECT_FALSE(host::handOverToRunningProgram(stale.toStdString(), {"--lang=en"}))
        << "a socket file left by a killed program refuses at once";
}

// However the program ends on a quit request, the next start finds no socket file of a dead program.
TEST(DeepLinksPlugin, TheSocketFileGoesWhenTheProgramQuits)
{
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath("run"));
    QFile::setPermissions(home.filePath("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The same private folders as in the test of the second launch, so that the socket file
    // appears under "run" and nowhere else.
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    // Packet-tunnel mode is not chosen and no helper answers: the quit ends without waiting for one.

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(hostBinary(), {});
    ASSERT_TRUE(program.waitForStarted(5000));
    const QString socket = home.filePath("run/MirrowVPN.links");
    for (int i = 0; i < 100 && !QFile::exists(socket); ++i)
        program.waitForFinished(100);
    ASSERT_TRUE(QFile::exists(socket)) << program.readAllStandardError().toStdString();

    // On Unix this sends SIGTERM. Its default action would end the process on the spot and leave
    // the file behind, so the file disappears only if the program handles the signal and cleans
    // up.
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_FALSE(QFile::exists(socket)) << "the link socket stays behind after SIGTERM";
}

namespace {

// The desktop's opener as a script: how it ends tells the launcher whether the address was opened.
TEST(UrlLauncherPlugin, AnOpenerThatFailsIsAFailureAndOneStillRunningHasHandedTheAddressOn)
{
    QTemporaryDir folder;
    // Each script line is paired with the answer expected of the launcher. An exit code of 0
    // counts as opened and 3 or 4 as failed. "sleep 2" outlasts the 500 ms the launcher is given,
    // and an opener that is still running then counts as opened.
    const struct {
        const char *name;
        const char *script;
        bool opened;
    } cases[] = {
        {"a browser took it", "exit 0", true},
        {"no browser: no method available", "echo 'xdg-open: no method available for opening' >&2; exit 3", false},
        {"the browser could not open it", "exit 4", false},
        {"a browser that stays in front of the opener", "sleep 2", true},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new file name for each case keeps the record of one opener from being read as that of
        // the next.
        const QString path = folder.filePath(QStringLiteral("opener-%1").arg(index++));
        QFile script(path);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script first writes its first argument to a file beside itself, "opener-0.asked" for
        // "opener-0", and then runs the line of the case. The address is thus recorded even when
        // the opener fails.
        script.write(QByteArray("#!/bin/sh\necho \"$1\" >\"$0.asked\"\n") + c.script + "\n");
        // Closing writes out the buffered text. It must also come before the launch, since Linux
        // refuses to execute a file that is still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        auto launcher = host::createUrlLauncher(path, std::chrono::milliseconds(500));
        bool done = false, opened = false;
        // The coroutine reaches its captures through the lambda object, so the lambda is kept in a
        // variable that outlives the wait instead of being called as a temporary.
        auto run = [&]() -> QCoro::Task<> {
            opened = co_await launcher->launch(QUrl("https://www.other.test/help?a=1"));
            done = true;
        };
        // The coroutine starts at once and runs to its first suspension; the event loop turned by
        // spinUntil() then brings it to its end.
        auto task = run();
        ASSERT_TRUE(spinUntil([&] { return done; }));
        EXPECT_EQ(opened, c.opened);
        QFile asked(path + ".asked");
        ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
        // The address must arrive as one argument with its query intact; trimmed() only removes
        // the line break that echo adds.
        EXPECT_EQ(asked.readAll().trimmed(), "https://www.other.test/help?a=1");
    }
    auto missing = host::createUrlLauncher(folder.filePath("no-such-opener"), std::chrono::milliseconds(500));
    // Starts as true, so the false expected below can only come from the launcher's answer.
    bool done = false, opened = true;
    auto run = [&]() -> QCoro::Task<> {
        opened = co_await missing->launch(QUrl("https://www.other.test/"));
        done = true;
    };
    auto task = run();
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_FALSE(opened) << "an opener that does not start opened nothing";
}

}  // namespace
