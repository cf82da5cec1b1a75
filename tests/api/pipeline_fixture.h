/*
 * Gives a test a running fake service and a client whose current host is that service. SetUp
 * clears the process-wide registries, starts both transports and points the client at the HTTP
 * address; send then runs one request to its end, and lastCall shows what the service received.
 * Hosts, configuration and launch parameters live in singletons, so they are cleared before and
 * after each test.
 */
#pragma once

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <memory>

#include "api/api_client.h"
#include "api/hosts/host_registry.h"
#include "core/config/remote_config.h"
#include "core/identity/launch_params.h"
#include "fake_service.h"
#include "support/fake_platform.h"
#include "support/run_task.h"

namespace mirrow::test {

inline QString qs(const std::string &text) { return QString::fromStdString(text); }

// The real pipeline against the fake service on 127.0.0.1, with a fresh host registry and configuration.
class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetPipelineState();
        ASSERT_GT(service.start(), 0);
        ASSERT_GT(service.startCustomTransport(), 0);
        client = std::make_shared<app::ApiClient>();
        client->initFields();
        useBase(qs(service.baseUrl()));
    }

    void TearDown() override
    {
        // The client goes before the service stops, so this fixture no longer holds it when its
        // peer disappears.
        client.reset();
        service.stop();
        resetPipelineState();
    }

    static void resetPipelineState()
    {
        app::HostRegistry::instance().reset();
        app::RemoteConfig::instance().reset();
        app::LaunchParams::values().clear();
    }

    // Makes `base` the current, known API host.
    static void useBase(const QString &base)
    {
        auto &hosts = app::HostRegistry::instance();
        hosts.addKnownHost(base);
        hosts.setBaseUrl(base);
        // Comes last, once the base and the configuration it may depend on are set. A test that
        // changes the API version afterwards calls it again.
        hosts.recomputeApiMode();
    }

    app::ReplyEnvelope send(const QString &path, app::RequestOptions options = {},
                            std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        // The limit bounds the test's own wait and is separate from options.timeout, which the
        // pipeline enforces.
        return runTask(client->sendRequest(path, std::move(options)), limit);
    }

    static app::FieldMap fields(std::initializer_list<app::FieldMap::Entry> entries) { return app::FieldMap(entries); }

    // The keys of a fake's record, in the order they arrived.
    static std::vector<std::string> keysOf(const fake::Json &json)
    {
        std::vector<std::string> keys;
        for (const auto &member : json.members())
            keys.push_back(member.first);
        return keys;
    }

    fake::FakeCall lastCall() const
    {
        // Works on a copy of the list; with no calls an empty record is returned, so a comparison
        // fails instead of reading past the end.
        const auto calls = service.calls();
        return calls.empty() ? fake::FakeCall{} : calls.back();
    }

    // A port nothing listens on.
    static int closedPort();

    FakePlatform platform;
    fake::FakeService service;
    std::shared_ptr<app::ApiClient> client;
};

inline int PipelineTest::closedPort()
{
    // Starting a service finds a free port and stopping it frees that port again. Nothing reserves
    // it afterwards, so use it promptly.
    fake::FakeService probe;
    const int port = probe.start();
    probe.stop();
    return port;
}

inline QByteArray compact(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

}  // namespace mirrow::test
