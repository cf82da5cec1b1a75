#pragma once

#include <QLatin1StringView>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "helper/helper_clock.h"
#include "helper/zpq_xpc.h"
#include "method_call.h"
#include "method_channel.h"
#include "update_package.h"

namespace mirrow::engine {
class MethodChannel;
class MethodResultSink;
class PluginRegistrar;
}  // namespace mirrow::engine

namespace mirrow::host {

// The update channel: hands a downloaded installer package to the privileged helper once its signature
// checks out. It keeps a helper connection of its own (separate from the VPN plug-in's), made by the first
// call that needs it, installing the helper first when it is missing, in both tunnel modes.
//
// Before the helper is contacted the package is copied into the private staging folder and the copy is
// checked against the publisher key; the helper is given the copy, so nothing can swap the package between
// the check and the install. Each call is answered exactly once: the helper's reply, a failed message and
// the 40 s limit share one mark. Handlers and the limit run on the main thread; the helper's answers come on
// the connection's thread.
class InAppUpdate : public QObject {
    Q_OBJECT
public:
    using Sink = std::shared_ptr<engine::MethodResultSink>;

    static constexpr QLatin1StringView kChannelName{"com.quenlark.app/inAppUpdate"};
    static constexpr QLatin1StringView kMethod{"inAppUpdate"};
    static constexpr std::chrono::milliseconds kInstallLimit{std::chrono::seconds(40)};

    // Without a clock the limit runs on Qt's timers.
    InAppUpdate(ZPQXPC xpcService, UpdatePackageSettings packages, std::shared_ptr<HelperClock> clock = nullptr,
                QObject *parent = nullptr);
    ~InAppUpdate() override;

    static std::unique_ptr<InAppUpdate> forBundle(const QString &appDir);

    void setMethodChannel(std::unique_ptr<engine::MethodChannel> channel) { m_methodChannel = std::move(channel); }
    void handleMethodCall(const engine::MethodCall &call, Sink result);
    void runInstaller(const QString &installerPath, Sink result);

    const std::shared_ptr<xpc::XpcConnection> &xpcConnection() const { return m_xpcConnection; }

private:
    class Answer;

    void installStaged(const QString &stagedPath, const std::shared_ptr<Answer> &answer);
    // Makes sure a connection exists, installing the helper when its executable is missing; `then` runs
    // with false after the failure was answered.
    void connectionStep(const std::shared_ptr<Answer> &answer, std::function<void(bool)> then);
    void connectNow();
    // Runs `action` later on the main thread while the plug-in that `alive` belongs to exists.
    static void post(const std::weak_ptr<int> &alive, std::function<void()> action);

    ZPQXPC m_xpcService;
    const UpdatePackageSettings m_packages;
    std::shared_ptr<HelperClock> m_clock;
    std::unique_ptr<engine::MethodChannel> m_methodChannel;
    std::shared_ptr<xpc::XpcConnection> m_xpcConnection;
    bool m_installing = false;
    QList<std::function<void(std::optional<XPCError>)>> m_installWaiters;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// Creates the channel "com.quenlark.app/inAppUpdate" on the registrar's messenger and makes `plugin` serve it.
void registerInAppUpdate(engine::PluginRegistrar *registrar, InAppUpdate &plugin);

}  // namespace mirrow::host
