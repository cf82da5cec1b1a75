#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThread>
#include <mutex>
#include <optional>
#include <ostream>
#include <tuple>

#include "core/core_library.h"
#include "fake_tunnel_process.h"
#include "platform/tunnel_provider.h"
#include "platform/tunnel_provider_store.h"
#include "support/run_task.h"
#include "tunnel/vpn_manager.h"

namespace mirrow::host {
// Readable failures in the tests.
inline void PrintTo(const TunnelError &error, std::ostream *out) {
    *out << error.domain.toStdString() << " " << error.code << " \"" << error.description.toStdString()
         << "\"";
}
}  // namespace mirrow::host

namespace mirrow::test {

// The one answer of a completion that may run on any thread. Counts the calls, so a second answer shows.
template <typename... Args>
class Answer {
public:
    auto callback() {
        return [state = m_state](Args... args) {
            std::lock_guard lock(state->mutex);
            ++state->calls;
            state->thread = QThread::currentThread();
            if (!state->value) state->value.emplace(std::move(args)...);
        };
    }

    // Spins the event loop until the answer came.
    bool wait(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        return spinUntil([this] { return calls() > 0; }, limit);
    }
    int calls() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->calls;
    }
    std::tuple<Args...> value() const {
        std::lock_guard lock(m_state->mutex);
        return *m_state->value;
    }
    QThread *thread() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->thread;
    }

private:
    struct State {
        mutable std::mutex mutex;
        int calls = 0;
        QThread *thread = nullptr;
        std::optional<std::tuple<Args...>> value;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Item `index` of a list of records as an object; a negative index counts from the end.
inline QJsonObject object(const QJsonArray &list, qsizetype index) {
    return list.at(index < 0 ? index + list.size() : index).toObject();
}

using ErrorAnswer = Answer<std::optional<host::TunnelError>>;

inline std::string describe(const std::optional<host::TunnelError> &error) {
    if (!error) return "no error";
    return QStringLiteral("%1 %2 %3")
        .arg(error->domain)
        .arg(error->code)
        .arg(error->description)
        .toStdString();
}

// A running fake extension, a tunnel-provider layer on a temporary data folder pointed at it, and a manager.
class TunnelFixture : public ::testing::Test {
protected:
    static constexpr const char *kBundle = "com.quenlark.test";

    void SetUp() override {
        ASSERT_TRUE(fake.start()) << fake.errorText().toStdString();
        system = host::TunnelProviderSystem::create({data.path(), fake.socketPath()});
        manager = host::VPNManager::create(system, &core, QString::fromLatin1(kBundle));
    }

    // The error the operation completed with; fails the test when it never completes.
    template <typename Operation>
    std::optional<host::TunnelError> complete(Operation operation) {
        ErrorAnswer answer;
        operation(answer.callback());
        EXPECT_TRUE(answer.wait()) << "the operation never completed";
        if (!answer.calls()) return host::TunnelError{"test", -999, "the operation never completed"};
        return std::get<0>(answer.value());
    }

    std::optional<host::TunnelError> access() {
        return complete([&](auto done) { manager->access(done); });
    }
    std::optional<host::TunnelError> start(std::optional<QString> tlsMode = {}) {
        return complete([&](auto done) { manager->start(tlsMode, done); });
    }
    std::optional<host::TunnelError> stop() {
        return complete([&](auto done) { manager->stop(done); });
    }

    // The session and node values a start needs, as the app pushes them. Without a configuration the setters
    // answer "not found" but keep the values.
    void pushStartSettings() {
        complete([&](auto done) { manager->setToken("vesk", "1001", "tok-abc", "dev-1", "3.2.0", done); });
        complete([&](auto done) { manager->setHive("203.0.113.9", "443", "hive-7", {}, {}, {}, {}, done); });
        complete([&](auto done) { manager->setForce("global", done); });
    }

    bool waitConnected(bool connected = true) {
        return spinUntil([&] { return manager->connected() == connected; });
    }

    // Starts the tunnel and waits until the manager has seen it connected.
    void connectTunnel() {
        ASSERT_EQ(access(), std::nullopt);
        pushStartSettings();
        ASSERT_EQ(start(), std::nullopt);
        ASSERT_TRUE(waitConnected());
    }

    // The status of the first stored configuration as the host's side sees it.
    host::VpnStatus hostStatus() {
        Answer<QList<std::shared_ptr<host::TunnelProviderManager>>, std::optional<host::TunnelError>> loaded;
        system->loadAllFromPreferences(loaded.callback());
        if (!loaded.wait() || std::get<0>(loaded.value()).isEmpty()) return host::VpnStatus::Invalid;
        return std::get<0>(loaded.value()).first()->connection()->status();
    }

    QList<host::TunnelProviderConfiguration> stored() const {
        auto list = host::tunnelstore::read(data.path());
        return std::get<QList<host::TunnelProviderConfiguration>>(list);
    }

    QTemporaryDir data;
    FakeTunnelProcess fake;
    host::CoreLibrary core;
    std::shared_ptr<host::TunnelProviderSystem> system;
    std::shared_ptr<host::VPNManager> manager;
};

}  // namespace mirrow::test
