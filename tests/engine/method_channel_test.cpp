/*
 * Sends calls through MethodChannel and BinaryMessenger inside one process and checks who handles
 * them and what comes back. A call goes from invokeMethod through the messenger to the handler set
 * under the same channel name, and the handler's answer returns to the caller's callback. Delivery
 * waits for the Qt event loop, so each channel test makes its calls first and then pumps events
 * with spinUntil before it looks at the replies. The last test covers the registry of plugin
 * registrars, which needs no event loop.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <thread>

#include "binary_messenger.h"
#include "method_channel.h"
#include "plugin_registry.h"

using namespace mirrow::engine;

namespace {

// Runs this thread's events until the condition holds or ms have passed. processEvents returns as
// soon as nothing is pending, so this polls; a condition that holds at the start returns without
// running any event.
bool spinUntil(const std::function<bool()> &condition, int ms = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more, so a condition that came true in the very last pass still counts.
    return condition();
}

TEST(MethodChannel, DeliversLaterFromTheEventLoopAndCopiesValues)
{
    BinaryMessenger messenger;
    MethodChannel host(&messenger, "com.quenlark.app/vpn");
    MethodChannel app(&messenger, "com.quenlark.app/vpn");

    bool handled = false;
    host.setMethodCallHandler([&](const MethodCall &call, std::shared_ptr<MethodResultSink> result) {
        handled = true;
        EXPECT_EQ(call.method, "get_status");
        EXPECT_EQ(call.arguments.toMap().value("k"), "v");
        result->success(true);
    });

    std::optional<MethodResult> reply;
    QVariantMap args{{"k", "v"}};
    app.invokeMethod("get_status", args, [&](const MethodResult &r) { reply = r; });
    // The handler runs later, inside spinUntil, and must still see "v"; a channel that kept a
    // reference to args would hand it the changed text.
    args.insert("k", "changed after the call");
    EXPECT_FALSE(handled) << "a call must never be handled inside invokeMethod";
    ASSERT_TRUE(spinUntil([&] { return reply.has_value(); }));
    EXPECT_TRUE(reply->isSuccess());
    EXPECT_EQ(reply->value, true);
}

TEST(MethodChannel, PairedEndsBothListenOnOneChannelAndEachReachesTheOther)
{
    BinaryMessenger hostEnd;
    BinaryMessenger appEnd;
    BinaryMessenger::pair(&hostEnd, &appEnd);
    MethodChannel host(&hostEnd, "com.quenlark.app/vpn");
    MethodChannel app(&appEnd, "com.quenlark.app/vpn");
    QStringList handledBy;
    host.setMethodCallHandler([&](const MethodCall &call, std::shared_ptr<MethodResultSink> result) {
        handledBy.append("host:" + call.method);
        result->success(true);
    });
    app.setMethodCallHandler([&](const MethodCall &call, std::shared_ptr<MethodResultSink> result) {
        handledBy.append("app:" + call.method);
        result->success({});
    });

    std::vector<MethodResult> replies;
    app.invokeMethod("on", {}, [&](const MethodResult &r) { replies.push_back(r); });
    host.invokeMethod("vpn_helper_unavailable", {}, [&](const MethodResult &r) { replies.push_back(r); });
    ASSERT_TRUE(spinUntil([&] { return replies.size() == 2; }));
    // Both ends have a handler under the same name, so the prefix tells which one ran. The order
    // is that of the two calls.
    EXPECT_EQ(handledBy, (QStringList{"host:on", "app:vpn_helper_unavailable"}));

    // An end whose peer is gone answers "not implemented" instead of calling its own handler.
    std::optional<MethodResult> orphan;
    {
        // Pairing appEnd anew replaces hostEnd as its peer, and the end of the scope destroys the
        // new one.
        BinaryMessenger gone;
        BinaryMessenger::pair(&appEnd, &gone);
    }
    app.invokeMethod("on", {}, [&](const MethodResult &r) { orphan = r; });
    ASSERT_TRUE(spinUntil([&] { return orphan.has_value(); }));
    EXPECT_TRUE(orphan->isNotImplemented());
    EXPECT_EQ(handledBy.size(), 2);
}

TEST(MethodChannel, AnswersOnceAndDefaultsToNotImplemented)
{
    BinaryMessenger messenger;
    MethodChannel channel(&messenger, "c");
    channel.setMethodCallHandler([](const MethodCall &call, std::shared_ptr<MethodResultSink> result) {
        if (call.method == "twice") {
            result->error("first");
            result->success("second is dropped");
        }
        // "dropped": the sink goes away unanswered.
    });

    std::vector<MethodResult> replies;
    channel.invokeMethod("twice", {}, [&](const MethodResult &r) { replies.push_back(r); });
    channel.invokeMethod("dropped", {}, [&](const MethodResult &r) { replies.push_back(r); });
    // This channel is a temporary, gone before the event loop runs, yet its caller must still be
    // answered.
    MethodChannel(&messenger, "nobody").invokeMethod("x", {}, [&](const MethodResult &r) { replies.push_back(r); });
    ASSERT_TRUE(spinUntil([&] { return replies.size() == 3; }));
    // All three replies are in by now. The extra 50 ms let a wrong second answer to "twice"
    // arrive, which the size check would otherwise miss.
    spinUntil([] { return false; }, 50);
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].errorCode, "first");
    EXPECT_TRUE(replies[1].isNotImplemented());
    EXPECT_TRUE(replies[2].isNotImplemented());
}

TEST(MethodChannel, ReplyFromAnotherThreadArrivesOnTheMessengerThread)
{
    BinaryMessenger messenger;
    MethodChannel channel(&messenger, "c");
    std::thread worker;
    channel.setMethodCallHandler([&](const MethodCall &, std::shared_ptr<MethodResultSink> result) {
        // The copied shared_ptr keeps the sink alive after the handler returns; without it the
        // call would count as dropped.
        worker = std::thread([result] { result->success("from worker"); });
    });
    std::optional<std::thread::id> answeredOn;
    channel.invokeMethod("m", {}, [&](const MethodResult &) { answeredOn = std::this_thread::get_id(); });
    ASSERT_TRUE(spinUntil([&] { return answeredOn.has_value(); }));
    worker.join();
    EXPECT_EQ(*answeredOn, std::this_thread::get_id());
}

TEST(MethodChannel, UndecodableCallIsAnsweredWithAnError)
{
    BinaryMessenger messenger;
    MethodChannel channel(&messenger, "c");
    bool handlerRan = false;
    channel.setMethodCallHandler([&](const MethodCall &, std::shared_ptr<MethodResultSink>) { handlerRan = true; });
    std::optional<QByteArray> raw;
    // Goes straight to the messenger, past the channel's own encoding. The literal is split
    // because "a" and "b" are hex digits and would be read as part of the escape before them.
    messenger.send("c", QByteArray("\x07\x09" "ab", 4), [&](const QByteArray &reply) { raw = reply; });
    ASSERT_TRUE(spinUntil([&] { return raw.has_value(); }));
    EXPECT_FALSE(handlerRan);
    EXPECT_EQ(StandardMethodCodec::decodeResult(*raw).errorCode, "codec_error");
}

TEST(PluginRegistry, HandsOutOneRegistrarPerKeyAndKeepsTheOrder)
{
    BinaryMessenger messenger;
    PluginRegistry registry(&messenger);
    auto *a = registry.registrarFor("deep_links");
    registry.registrarFor("connectivity");
    EXPECT_EQ(registry.registrarFor("deep_links"), a);
    EXPECT_EQ(a->messenger(), &messenger);
    // Asking for "deep_links" a second time adds no entry and does not move the first one.
    EXPECT_EQ(registry.registrationOrder(), (QStringList{"deep_links", "connectivity"}));
}

}  // namespace
