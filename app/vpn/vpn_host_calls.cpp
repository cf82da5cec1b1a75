// The controller's calls on the host's VPN channel that need no lock, and its listener for the host's calls.
#include <QPointer>
#include <chrono>

#include "async/timeout.h"
#include "channels/vpn_channel_contract.h"
#include "core/boot_stage.h"
#include "core/guarded_scope.h"
#include "core/identity/app_identity.h"
#include "core/identity/device_context.h"
#include "core/logs/caught.h"
#include "vpn_channel.h"
#include "vpn_controller.h"

namespace mirrow::app {
namespace {

using namespace std::chrono_literals;

// The host's core library answers at once; a reply this late is not coming.
constexpr auto kTunnelVersionLimit = 5s;
// A caller of the tunnel properties waits no longer than this; the load itself goes on.
constexpr auto kPropertiesWaitLimit = 5s;

QCoro::Task<QVariant> invokeOn(std::shared_ptr<VpnChannel> channel, QString method, QVariantMap arguments);

// Until the first connection installs it, the privileged helper is missing and every call that needs it is
// refused: an expected state, said once per channel as information rather than as a failure per call.
const QString kHelperConnectionError = QStringLiteral("xpc_connection_error");
const QString kHelperMissing = QStringLiteral("Helper is not installed");
const QString kHelperMissingNotice =
    QStringLiteral("Info: the VPN helper is not installed yet; the first connection installs it");

bool isHelperMissing(const QString &code, const QString &message)
{
    return code == kHelperConnectionError && message.endsWith(kHelperMissing);
}

// True the first time it is asked about `channel` (and again after another channel was asked about).
bool firstHelperMissingFor(const std::shared_ptr<VpnChannel> &channel)
{
    static std::weak_ptr<VpnChannel> noticed;
    if (!noticed.owner_before(channel) && !channel.owner_before(noticed) && !noticed.expired())
        return false;
    noticed = channel;
    return true;
}

QCoro::Task<> printQuietly(std::shared_ptr<VpnChannel> channel, QVariantMap arguments)
{
    try {
        co_await invokeOn(std::move(channel), QString(channels::kPrint), std::move(arguments));
    } catch (...) {
        // A failed print is dropped, never printed in turn.
        logCaught(QStringLiteral("Printing through the tunnel"));
    }
}

void printVia(const std::shared_ptr<VpnChannel> &channel, const QString &message)
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("message"), message);
    detach(printQuietly(channel, std::move(arguments)));
}

// Takes the channel by value and never touches the controller, so a call may outlive it.
QCoro::Task<QVariant> invokeOn(std::shared_ptr<VpnChannel> channel, QString method, QVariantMap arguments)
{
    const bool rethrows = method == channels::kGetStatus;
    std::exception_ptr failure;
    ChannelReply reply;
    try {
        if (!channel)
            throw VpnChannelError(VpnChannelError::Kind::Unavailable, method);
        reply = co_await channel->invoke(method, arguments);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && reply.isError()) {
        VpnChannelError error(VpnChannelError::Kind::Platform, method, reply.errorCode, reply.errorMessage);
        if (rethrows)
            throw error;
        if (method == channels::kPrint)
            co_return QVariant();
        if (!isHelperMissing(reply.errorCode, reply.errorMessage))
            printVia(channel, method + QStringLiteral(": ") + error.text());
        else if (firstHelperMissingFor(channel))
            printVia(channel, kHelperMissingNotice);
        co_return QVariant();
    }
    if (!failure && reply.isNotImplemented())
        failure = std::make_exception_ptr(VpnChannelError(VpnChannelError::Kind::NotImplemented, method));
    if (failure) {
        if (rethrows)
            std::rethrow_exception(failure);
        co_return QVariant();
    }
    co_return reply.value;
}

QCoro::Task<> waitFor(AsyncEvent event) { co_await event; }

}  // namespace

QCoro::Task<QVariant> VpnController::invokeVpnChannel(const QString &method, const QVariantMap &arguments)
{
    return invokeOn(m_channel, method, arguments);
}

void VpnController::printToHost(const QString &message) { printVia(m_channel, message); }

void VpnController::listenVpnChannel()
{
    if (!m_channel)
        return;
    QPointer<VpnController> self(this);
    m_channel->setIncomingHandler([self](const QString &method) {
        if (!self || method != channels::kVpnHelperUnavailable)
            return;
        self->setTunneled(false);
        self->notifyListeners();
    });
    m_listening = true;
}

QCoro::Task<> VpnController::loadAccess()
{
    BootStage::set(BootPoint::AccessAsked);
    const QVariant reply = co_await invokeVpnChannel(QString(channels::kAccess));
    BootStage::set(BootPoint::AccessAnswered);
    m_accessCode = replyAsText(reply);
}

QCoro::Task<> VpnController::initTunnel()
{
    BootStage::set(BootPoint::TunnelInit);
    const auto &device = DeviceContext::current();
    QVariantMap arguments;
    arguments.insert(QStringLiteral("app"), AppIdentity::app().toLower());
    arguments.insert(QStringLiteral("device_name"), device.deviceName.toLower());
    arguments.insert(QStringLiteral("device_brand"), device.deviceBrand.toLower());
    arguments.insert(QStringLiteral("device_model"), device.deviceModel.toLower());
    arguments.insert(QStringLiteral("device_os_version"), AppIdentity::osVersion().toLower());
    co_await invokeVpnChannel(QString(channels::kInit), arguments);
    detach(loadTunnelProperties());
}

QCoro::Task<> VpnController::refreshStatus(bool notify, std::optional<bool> fallback, bool startProbe)
{
    std::optional<bool> state;
    try {
        const QVariant reply = co_await invokeVpnChannel(QString(channels::kGetStatus));
        const bool isFlag = reply.typeId() == QMetaType::Bool;
        if (helperMode()) {
            // Anything but a flag means the helper could not say; keep what is known.
            state = isFlag ? reply.toBool() : fallback.value_or(m_tunneled);
        } else if (!reply.isValid()) {
            state = false;
        } else if (isFlag) {
            state = reply.toBool();
        }
    } catch (const VpnChannelError &error) {
        if (!isHelperMissing(error.code(), error.message()))
            logCaught(QStringLiteral("Refreshing the tunnel status"));
        else if (firstHelperMissingFor(m_channel))
            printToHost(kHelperMissingNotice);
        state.reset();
    } catch (...) {
        logCaught(QStringLiteral("Refreshing the tunnel status"));
        state.reset();
    }
    if (state)
        setTunneled(*state);
    else if (fallback)
        setTunneled(*fallback);

    if (notify)
        notifyListeners();

    if (startProbe && m_tunneled) {
        if (m_connected == Verification::Pending && probesRunning() < 1)
            setConnected(Verification::Verified);
        detach(verifyTunnelInternet(false));
    }
}

QCoro::Task<std::optional<QString>> VpnController::fetchTunnelVersion()
{
    QVariant reply;
    try {
        // Named first: GCC 12 destroys some temporaries of a co_await expression twice.
        const QString method(channels::kGetTunnelVersion);
        auto call = invokeVpnChannel(method);
        reply = co_await withTimeout(std::move(call), std::chrono::milliseconds(kTunnelVersionLimit));
    } catch (const TimeoutError &) {
        co_return std::nullopt;
    }
    co_return replyAsText(reply);
}

QCoro::Task<std::optional<QString>> VpnController::fetchTunnelProperty(const QString &key)
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("key"), key);
    const QVariant reply = co_await invokeVpnChannel(QString(channels::kTunnelProperty), arguments);
    co_return replyAsText(reply);
}

QCoro::Task<> VpnController::loadTunnelProperties()
{
    if (!m_securityVersion.isEmpty() && !m_tunnelSign.isEmpty())
        co_return;
    AsyncEvent pending;
    if (m_pendingPropertiesLoad) {
        pending = *m_pendingPropertiesLoad;
    } else {
        m_pendingPropertiesLoad = pending;
        detach(runPropertiesLoad(pending));
    }
    try {
        co_await withTimeout(waitFor(pending), std::chrono::milliseconds(kPropertiesWaitLimit));
    } catch (const TimeoutError &) {
        // The load goes on; this caller stops waiting for it.
    }
}

// Detached: the controller may go away while a property is asked for, so each step looks first.
QCoro::Task<> VpnController::runPropertiesLoad(AsyncEvent done)
{
    QPointer<VpnController> self(this);
    try {
        if (m_securityVersion.isEmpty()) {
            auto fetch = fetchTunnelProperty(QString(kSecurityVersionKey));
            const std::optional<QString> value = co_await fetch;
            if (self && value)
                m_securityVersion = *value;
        }
        if (self && m_tunnelSign.isEmpty()) {
            auto fetch = fetchTunnelProperty(QString(kTunnelSignKey));
            const std::optional<QString> value = co_await fetch;
            if (self && value)
                m_tunnelSign = *value;
        }
    } catch (...) {
        // The fields keep what they had; the next caller starts a new load.
        logCaught(QStringLiteral("Loading the tunnel properties"));
    }
    if (self)
        m_pendingPropertiesLoad.reset();
    done.set();
}

}  // namespace mirrow::app
