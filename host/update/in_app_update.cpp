/*
 * Takes an installer's path from a method call, has a checked copy of the package made on a pool
 * thread, and passes that copy to the privileged helper over XPC. Control runs from the argument
 * check through staging and back to the main thread, then through the connection step to the
 * helper's message. One shared answer object travels along, and the first outcome to reach it, be
 * it reply, failure or time-out, is the one the caller gets. The connection, the installation flag
 * and the list of waiting calls are shared between calls, so a later call reuses a connection or
 * joins an installation under way.
 */
#include "in_app_update.h"

#include <QCoreApplication>
#include <QFile>
#include <QThreadPool>

#include "channels/answered_mark.h"
#include "helper/main_thread.h"
#include "helper/zpq_helper_proxy.h"
#include "method_channel.h"
#include "plugin_registry.h"

namespace mirrow::host {
namespace {

const QString kInvalidArgument = QStringLiteral("INVALID_ARGUMENT");
// This code and the next differ in more than letter case: this one answers a failed helper
// installation, the next a missing proxy or a failed message. A caller that compares them without
// regard to case loses the distinction.
const QString kInstallConnectionError = QStringLiteral("XPC_CONNECTION_ERROR");
const QString kConnectionError = QStringLiteral("xpc_connection_error");
const QString kInstallFailed = QStringLiteral("INSTALL_FAILED");
const QString kTimeout = QStringLiteral("TIMEOUT");
const QString kInstallerPathKey = QStringLiteral("installerPath");

// A map whose every value is a text, holding the installer's path.
std::optional<QString> installerPathOf(const QVariant &arguments)
{
    if (arguments.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = arguments.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // One value of another type refuses the whole map, even under an unrelated key:
        // {"installerPath": "/tmp/a.pkg", "retry": 1} gives no path. An empty text passes here and
        // is left to staging.
        if (it.value().typeId() != QMetaType::QString)
            return std::nullopt;
    }
    if (!map.contains(kInstallerPathKey))
        return std::nullopt;
    return map.value(kInstallerPathKey).toString();
}

}  // namespace

// The one answer of an update call, with error details (which the update channel's errors carry), and the
// staged copy that an answering failure removes.
class InAppUpdate::Answer {
public:
    Answer(Sink sink, UpdatePackageSettings packages) : m_sink(std::move(sink)), m_packages(std::move(packages)) {}

    void setStaged(const QString &path) { m_staged = path; }
    bool isAnswered() const { return m_mark->isSet(); }

    void succeed()
    {
        if (m_mark->testAndSet())
            m_sink->success({});
    }
    // The helper never got the package, or refused it: its copy goes.
    void fail(const QString &code, const QString &message, const QVariant &details = {})
    {
        // Testing the mark before the removal matters: a failure that arrives after the time-out
        // returns here and leaves alone a copy the helper may still be reading.
        if (!m_mark->testAndSet())
            return;
        discardStagedPackage(m_packages, m_staged);
        m_sink->error(code, message, details);
    }
    // The helper may still be reading the copy; it is left for the next run's clean-up.
    void timeOut()
    {
        if (m_mark->testAndSet())
            m_sink->error(kTimeout, QStringLiteral("Installer operation timed out"), {});
    }

private:
    const std::shared_ptr<channels::AnsweredMark> m_mark = channels::AnsweredMark::make();
    Sink m_sink;
    const UpdatePackageSettings m_packages;
    // Empty until staging has succeeded. Discarding then removes nothing, since an empty file name
    // lacks the prefix of staged copies.
    QString m_staged;
};

InAppUpdate::InAppUpdate(ZPQXPC xpcService, UpdatePackageSettings packages, std::shared_ptr<HelperClock> clock,
                         QObject *parent)
    : QObject(parent), m_xpcService(std::move(xpcService)), m_packages(std::move(packages)), m_clock(std::move(clock))
{
}

InAppUpdate::~InAppUpdate() = default;

std::unique_ptr<InAppUpdate> InAppUpdate::forBundle(const QString &appDir)
{
    return std::make_unique<InAppUpdate>(ZPQXPC(HelperSettings::forBundle(appDir)),
                                         UpdatePackageSettings::forBundle(appDir));
}

void InAppUpdate::post(const std::weak_ptr<int> &alive, std::function<void()> action)
{
    postToMainThread(alive, std::move(action));
}

void InAppUpdate::handleMethodCall(const engine::MethodCall &call, Sink result)
{
    if (call.method != kMethod) {
        result->notImplemented();
        return;
    }
    const std::optional<QString> path = installerPathOf(call.arguments);
    if (!path) {
        result->error(kInvalidArgument, QStringLiteral("Invalid arguments"), {});
        return;
    }
    runInstaller(*path, std::move(result));
}

void InAppUpdate::runInstaller(const QString &installerPath, Sink result)
{
    const auto answer = std::make_shared<Answer>(std::move(result), m_packages);
    // Copying and checking a large package takes a while: off the UI thread, then back here.
    QThreadPool::globalInstance()->start([this, alive = std::weak_ptr<int>(m_alive), packages = m_packages,
                                          installerPath, answer] {
        StagedPackage staged = stageUpdatePackage(packages, installerPath);
        // Only the posted action uses the plug-in. The pool thread itself works on the copied
        // settings, the path and the answer, because the plug-in may be destroyed while a package
        // is being copied.
        post(alive, [this, staged = std::move(staged), answer] {
            if (!staged.ok()) {
                // Refused before the helper or its connection is touched.
                answer->fail(kInstallFailed, QStringLiteral("Installer failed"), staged.failure);
                return;
            }
            // Recorded before the helper is contacted, so that a failure from any later step can
            // remove the copy.
            answer->setStaged(staged.path);
            installStaged(staged.path, answer);
        });
    });
}

void InAppUpdate::installStaged(const QString &stagedPath, const std::shared_ptr<Answer> &answer)
{
    connectionStep(answer, [this, stagedPath, answer](bool connected) {
        if (!connected)
            return;
        const auto proxy = helperProxy(m_xpcConnection, [answer](const xpc::XpcMessageError &error) {
            answer->fail(kConnectionError, error.localizedDescription());
        });
        if (!proxy) {
            answer->fail(kConnectionError, QStringLiteral("Failed to get XPC proxy"));
            return;
        }
        proxy->inAppUpdateWithPath(stagedPath, qint32(QCoreApplication::applicationPid()),
                                   [answer](std::optional<HelperRemoteError> error) {
                                       if (error)
                                           answer->fail(kInstallFailed, QStringLiteral("Installer failed"),
                                                        error->localizedDescription);
                                       else
                                           answer->succeed();
                                   });
        // The limit starts once the message has been sent, so neither copying the package nor
        // waiting for the helper's installation counts towards the 40 seconds.
        HelperClock &clock = m_clock ? *m_clock : *HelperClock::system();
        clock.schedule(kInstallLimit, this, [answer] { answer->timeOut(); });
    });
}

void InAppUpdate::connectionStep(const std::shared_ptr<Answer> &answer, std::function<void(bool)> then)
{
    if (m_xpcConnection) {
        then(true);
        return;
    }
    if (QFile::exists(m_xpcService.settings().installPath())) {
        connectNow();
        then(true);
        return;
    }
    // Calls that arrive during an installation share it and its one prompt.
    m_installWaiters.append([this, answer, then](std::optional<XPCError> error) {
        if (error) {
            answer->fail(kInstallConnectionError, error->description());
            then(false);
            return;
        }
        // When several calls waited, the first one makes the connection and the rest find it here.
        if (!m_xpcConnection)
            connectNow();
        then(true);
    });
    // This call's waiter is already in the list, so the installation under way will run it.
    if (m_installing)
        return;
    m_installing = true;
    m_xpcService.installHelper(this, [this](std::optional<XPCError> error) {
        // The flag is lowered and the list emptied before the waiters run. A waiter that leads to
        // a new call then sees a finished installation, and an addition to the list cannot disturb
        // the loop.
        m_installing = false;
        const auto waiters = std::exchange(m_installWaiters, {});
        for (const auto &waiter : waiters)
            waiter(error);
    });
}

void InAppUpdate::connectNow()
{
    // No plug-in: an interruption starts nothing. An invalidation clears the connection, so the next call
    // makes a new one and looks for the executable again; a replaced connection's late news is ignored.
    auto serial = std::make_shared<quint64>(0);
    // The serial is known only after connectHelper returns, hence the shared cell: the handler
    // captures it now, and the posted action reads it later, once it is filled in.
    m_xpcConnection = m_xpcService.connectHelper(nullptr, [this, alive = std::weak_ptr<int>(m_alive), serial] {
        post(alive, [this, serial] {
            // If connection 7 was replaced by 8, late news from 7 carries serial 7, does not
            // match, and leaves the new connection alone.
            if (!m_xpcConnection || m_xpcConnection->serial() != *serial)
                return;
            m_xpcConnection->invalidate();
            m_xpcConnection.reset();
        });
    });
    *serial = m_xpcConnection->serial();
}

void registerInAppUpdate(engine::PluginRegistrar *registrar, InAppUpdate &plugin)
{
    auto channel = std::make_unique<engine::MethodChannel>(registrar->messenger(), QString(InAppUpdate::kChannelName));
    // The handler holds a plain reference, so the plug-in must outlive the channel. Giving the
    // channel to the plug-in below ties the two lifetimes together.
    channel->setMethodCallHandler([&plugin](const engine::MethodCall &call, InAppUpdate::Sink result) {
        plugin.handleMethodCall(call, std::move(result));
    });
    plugin.setMethodChannel(std::move(channel));
}

}  // namespace mirrow::host
