#pragma once

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>

#include "binary_messenger.h"
#include "core/core_library.h"
#include "fake_tunnel_process.h"
#include "helper_fixture.h"
#include "method_channel.h"
#include "platform/tunnel_provider.h"
#include "support/run_task.h"
#include "vpn/vpn_plugin.h"

namespace mirrow::test {

inline const QString kDylib = QStringLiteral("/opt/mirrow/Contents/Frameworks/libcore.so");

// Every answer one call received, as text: "null", "true"/"false", the text of a text, "map:<json>",
// "error:<code>:<message>" or "notImplemented". Answers may come from any thread.
class AnswerLog final : public engine::MethodResultSink {
public:
    void success(const QVariant &value) override { add(describe(value)); }
    void error(const QString &code, const QString &message, const QVariant &details) override
    {
        QMutexLocker lock(&m_mutex);
        m_details = details;
        m_answers.append("error:" + code + ":" + message);
    }
    void notImplemented() override { add("notImplemented"); }

    QStringList answers() const
    {
        QMutexLocker lock(&m_mutex);
        return m_answers;
    }
    QVariant details() const
    {
        QMutexLocker lock(&m_mutex);
        return m_details;
    }
    bool answered() const { return !answers().isEmpty(); }
    // The first answer, or "<none>".
    QString first() const
    {
        const QStringList all = answers();
        return all.isEmpty() ? QStringLiteral("<none>") : all.first();
    }
    bool wait(std::chrono::milliseconds limit = std::chrono::seconds(5)) const
    {
        return spinUntil([this] { return answered(); }, limit);
    }

    static QString describe(const QVariant &value)
    {
        if (!value.isValid() || value.isNull())
            return QStringLiteral("null");
        if (value.typeId() == QMetaType::Bool)
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        if (value.typeId() == QMetaType::QVariantMap)
            return "map:" + QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(value.toMap()))
                                                  .toJson(QJsonDocument::Compact));
        return value.toString();
    }

private:
    void add(const QString &answer)
    {
        QMutexLocker lock(&m_mutex);
        m_answers.append(answer);
    }

    mutable QMutex m_mutex;
    QStringList m_answers;
    QVariant m_details;
};

// An installer that records its calls and fails or succeeds as told, at once.
class ScriptedInstaller final : public host::platform::HelperInstaller {
public:
    void install(const host::platform::HelperInstallerSettings &settings, QObject *,
                 host::platform::HelperInstallDone done) override
    {
        ++calls;
        if (failure) {
            done(failure);
            return;
        }
        QDir().mkpath(QFileInfo(settings.destination()).absolutePath());
        QFile file(settings.destination());
        if (file.open(QIODevice::WriteOnly))
            file.write("installed");
        done(std::nullopt);
    }

    int calls = 0;
    std::optional<host::platform::HelperInstallFailure> failure;
};

// The VPN plug-in with real back-ends: the helper client against the fake helper on its socket, and the
// tunnel manager against the fake tunnel extension when the test runs in packet-tunnel mode. The
// plug-in's and the helper client's time-outs run on one clock the test moves by hand. The helper counts
// as installed unless a test says otherwise.
class VpnPluginFixture : public ::testing::Test {
public:
    // Gives replies on their way the time to arrive.
    static void settle() { spinUntil([] { return false; }, std::chrono::milliseconds(150)); }

protected:
    using Backend = channels::TunnelBackend;

    VpnPluginFixture() : helper(world.socketFolder()) {}

    void SetUp() override
    {
        world.markInstalled();
        ASSERT_TRUE(helper.start());
        ASSERT_TRUE(core.load(QStringLiteral(MIRROW_BUNDLE_DIR "/Contents/Frameworks/libcore.so")))
            << core.errorText().toStdString();
        appChannel.setMethodCallHandler([this](const engine::MethodCall &call, auto sink) {
            appCalls.append(call.method);
            sink->success({});
        });
    }

    void TearDown() override
    {
        // Lets replies still on their way arrive while the plug-in exists.
        settle();
        plugin.reset();
    }

    // Makes the plug-in; packet-tunnel mode starts the fake extension first.
    void makePlugin(Backend backend)
    {
        auto &system = tunnelSystem;
        if (backend == Backend::PacketTunnel) {
            ASSERT_TRUE(tunnel.start()) << tunnel.errorText().toStdString();
            system = host::TunnelProviderSystem::create({tunnelData.path(), tunnel.socketPath()});
        } else {
            system = host::TunnelProviderSystem::create({tunnelData.path(), QString()});
        }
        host::HelperSettings settings = world.settings();
        settings.clock = clock;
        host::VPNPlugin::Parts parts;
        parts.backend = backend;
        parts.vpn = host::VPNManager::create(system, &core, QStringLiteral("com.quenlark.test"));
        parts.helper = std::make_unique<host::HelperClient>(host::ZPQXPC("1.2.0", "12", settings, installer), kDylib,
                                                            &notifications);
        parts.clock = clock;
        plugin = std::make_unique<host::VPNPlugin>(std::move(parts));
        plugin->setMethodChannel(std::make_unique<engine::MethodChannel>(&messenger, appChannel.name()));
    }

    std::shared_ptr<AnswerLog> call(const QString &method, const QVariant &arguments = {})
    {
        auto log = std::make_shared<AnswerLog>();
        plugin->handleMethodCall({method, arguments}, log);
        return log;
    }
    // Calls and waits for the answer; "<none>" when none came.
    QString answerOf(const QString &method, const QVariant &arguments = {})
    {
        auto log = call(method, arguments);
        log->wait();
        return log->first();
    }

    // Helper mode: makes the helper ready through the channel's own "init".
    void makeHelperReady()
    {
        ASSERT_EQ(answerOf("init", QVariantMap{{"app", "vesk"}}), "null");
        ASSERT_TRUE(spinUntil([&] { return plugin->helper().helperReady(); }));
        helper.server().clearCalls();
    }

    QStringList helperMethods() const { return helper.server().methods(); }
    // The last call the helper received of `method`, its arguments after the core's path.
    QJsonArray lastHelperCall(const QString &method) const
    {
        const auto calls = helper.server().calls();
        for (qsizetype i = calls.size() - 1; i >= 0; --i) {
            if (calls[i].method == method) {
                QJsonArray rest = calls[i].args;
                if (!rest.isEmpty() && rest.first().toString() == kDylib)
                    rest.removeFirst();
                return rest;
            }
        }
        return {};
    }

    HelperWorld world;
    FakeHelperThread helper;
    FakeTunnelProcess tunnel;
    QTemporaryDir tunnelData;
    std::shared_ptr<host::TunnelProviderSystem> tunnelSystem;
    host::CoreLibrary core;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ScriptedInstaller> installer = std::make_shared<ScriptedInstaller>();
    RecordingNotifications notifications;
    engine::BinaryMessenger messenger;
    engine::MethodChannel appChannel{&messenger, QStringLiteral("com.quenlark.app/vpn")};
    QStringList appCalls;
    std::unique_ptr<host::VPNPlugin> plugin;
};

}  // namespace mirrow::test
