#pragma once

#include <gtest/gtest.h>

#include <QStringList>

#include "binary_messenger.h"
#include "helper_fixture.h"
#include "method_channel.h"
#include "support/run_task.h"

namespace mirrow::test {

inline const QString kDylib = QStringLiteral("/opt/mirrow/Contents/Frameworks/libcore.so");

// Stores what a channel call was answered with.
class RecordingSink final : public engine::MethodResultSink {
public:
    void success(const QVariant &value) override { answers.append("success:" + value.toString()); }
    void error(const QString &code, const QString &message, const QVariant &details) override
    {
        answers.append("error:" + code + ":" + message);
        errorDetails = details;
    }
    void notImplemented() override { answers.append("notImplemented"); }

    QStringList answers;
    QVariant errorDetails;
};

// A helper client against the fake helper on its real socket, with a clock the test moves by hand.
// The helper counts as installed unless a test says otherwise.
class HelperClientFixture : public ::testing::Test {
protected:
    HelperClientFixture() : helper(world.socketFolder())
    {
        world.markInstalled();
        EXPECT_TRUE(helper.start());
        channel.setMethodCallHandler([this](const engine::MethodCall &call, auto sink) {
            appCalls.append(call.method);
            sink->success({});
        });
    }

    host::HelperSettings settings(const host::HelperTimeouts &timeouts = {}) const
    {
        host::HelperSettings s = world.settings();
        s.timeouts = timeouts;
        s.clock = clock;
        return s;
    }

    std::unique_ptr<host::HelperClient> makeClient(const host::HelperSettings &s, const QString &build = "12")
    {
        auto client = std::make_unique<host::HelperClient>(host::ZPQXPC("1.2.0", build, s), kDylib, &notifications);
        client->setMethodChannel(&channel);
        return client;
    }
    std::unique_ptr<host::HelperClient> makeClient() { return makeClient(settings()); }

    // Connects and gives a proxy whose errors are counted.
    host::HelperClient::Proxy connect(host::HelperClient &client)
    {
        bool connected = false;
        client.ensureHelperConnection(nullptr, [&](bool ok) { connected = ok; });
        EXPECT_TRUE(connected);
        return client.helperProxy([this](const host::xpc::XpcMessageError &) { ++proxyErrors; });
    }

    // Queues a waiter that writes "ready:<name>" or "fail:<name>:<code>" into events.
    void wait(host::HelperClient &client, const host::HelperClient::Proxy &proxy, const QString &name)
    {
        client.ensureHelperReady(
            proxy, [this, name] { events.append("ready:" + name); },
            [this, name](const QString &code) { events.append("fail:" + name + ":" + code); });
    }

    // Brings the client to ready through one waiter.
    host::HelperClient::Proxy makeReady(host::HelperClient &client)
    {
        auto proxy = connect(client);
        wait(client, proxy, "setup");
        EXPECT_TRUE(spinUntil([&] { return events.contains("ready:setup"); }));
        events.clear();
        return proxy;
    }

    QStringList methods() const { return helper.server().methods(); }
    // Gives stray replies and posts their chance to arrive.
    static void settle() { spinUntil([] { return false; }, std::chrono::milliseconds(150)); }

    HelperWorld world;
    FakeHelperThread helper;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    RecordingNotifications notifications;
    engine::BinaryMessenger messenger;
    engine::MethodChannel channel{&messenger, QStringLiteral("com.quenlark.app/vpn")};
    QStringList appCalls;
    QStringList events;
    std::atomic<int> proxyErrors{0};
};

}  // namespace mirrow::test
