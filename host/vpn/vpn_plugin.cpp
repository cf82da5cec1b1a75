// The VPN plug-in's creation, its dispatch and remembered arguments, the "set_" commands and the parts
// that both back-ends share.
#include "vpn_plugin.h"

#include <QCoreApplication>
#include <QFile>
#include <array>
#include <cstdio>

#include "channels/tunnel_backend.h"
#include "channels/vpn_codes.h"
#include "channels/vpn_replies.h"
#include "core/core_library.h"
#include "method_channel.h"
#include "platform/tunnel_provider_extension.h"
#include "plugin_registry.h"

namespace mirrow::host {
namespace {

using channels::ChannelArguments;
using channels::PendingAnswer;
using K = QLatin1StringView;
using Field = RememberedArguments::Text RememberedArguments::*;

// Which remembered field each argument key of a method goes into. "on"'s "useProxy" is a flag and is
// stored on its own.
struct RememberedKey {
    // Channel method whose arguments the entry belongs to; the same key may appear under several
    // methods with a different target field each time.
    K method;
    K key;
    // Pointer to member, so the loop in remember() can assign to the chosen field of whichever
    // RememberedArguments object it is given.
    Field field;
};

// One row per method and key pair. The key "app" occurs twice on purpose: from kInit it lands in
// deviceApp, from kSetToken in app, so neither call overwrites the other's value. A key with no
// row here is still visible to its handler through the call's arguments, but is not kept after the
// call.
constexpr std::array kRememberedKeys{
    RememberedKey{channels::kInit, K("app"), &RememberedArguments::deviceApp},
    RememberedKey{channels::kInit, K("device_name"), &RememberedArguments::deviceName},
    RememberedKey{channels::kInit, K("device_brand"), &RememberedArguments::deviceBrand},
    RememberedKey{channels::kInit, K("device_model"), &RememberedArguments::deviceModel},
    RememberedKey{channels::kInit, K("device_os_version"), &RememberedArguments::deviceOsVersion},
    RememberedKey{channels::kOn, K("tlsMode"), &RememberedArguments::tlsMode},
    RememberedKey{channels::kOn, K("dnsMode"), &RememberedArguments::dnsMode},
    RememberedKey{channels::kTunnelProperty, K("key"), &RememberedArguments::property},
    RememberedKey{channels::kSetHive, K("ip"), &RememberedArguments::ip},
    RememberedKey{channels::kSetHive, K("port"), &RememberedArguments::port},
    RememberedKey{channels::kSetHive, K("hive"), &RememberedArguments::hive},
    RememberedKey{channels::kSetHive, K("dnsProtocol"), &RememberedArguments::dnsProtocol},
    RememberedKey{channels::kSetHive, K("uploadSpeedLimit"), &RememberedArguments::uploadSpeedLimit},
    RememberedKey{channels::kSetHive, K("downloadSpeedLimit"), &RememberedArguments::downloadSpeedLimit},
    RememberedKey{channels::kSetHive, K("ipv6Enable"), &RememberedArguments::ipv6Enable},
    RememberedKey{channels::kSetToken, K("app"), &RememberedArguments::app},
    RememberedKey{channels::kSetToken, K("uid"), &RememberedArguments::uid},
    RememberedKey{channels::kSetToken, K("token"), &RememberedArguments::token},
    RememberedKey{channels::kSetToken, K("device"), &RememberedArguments::device},
    RememberedKey{channels::kSetToken, K("version"), &RememberedArguments::version},
    RememberedKey{channels::kSetForceRouting, K("state"), &RememberedArguments::state},
    RememberedKey{channels::kSetRules, K("rules"), &RememberedArguments::rules},
    RememberedKey{channels::kSetCidrRules, K("cidrRules"), &RememberedArguments::cidrRules},
};

// What the helper gets for node settings the app left out.
const QString kDefaultDnsProtocol = QStringLiteral("tls");
// Kept as text like the arguments themselves. Only the helper path of handleSetHive fills these
// in; in packet-tunnel mode a left-out setting is passed to VPNManager as absent.
const QString kDefaultUploadSpeedLimit = QStringLiteral("6400");
const QString kDefaultDownloadSpeedLimit = QStringLiteral("0");
const QString kDefaultIpv6Enable = QStringLiteral("off");

// How a packet-tunnel start's error becomes a status code.
struct StartErrorCode {
    // Compared only after the error's domain has matched kVpnErrorDomain, since the same number
    // can mean something else in another domain.
    qint64 code;
    K status;
};

// Codes not listed here fall through to kStatusStartFailed in tunnelErrorCode.
constexpr std::array kStartErrorCodes{
    StartErrorCode{kVpnConfigurationInvalid, channels::kStatusConfigurationInvalid},
    StartErrorCode{kVpnConfigurationDisabled, channels::kStatusConfigurationDisabled},
    StartErrorCode{kVpnConnectionFailed, channels::kStatusConnectionFailed},
    StartErrorCode{kVpnConfigurationStale, channels::kStatusConfigurationStale},
    StartErrorCode{kVpnConfigurationReadWriteFailed, channels::kStatusConfigurationReadWrite},
};

}  // namespace

// The single list of served methods: dispatchVpnCall searches it from the top and dispatchOrder
// reports it in the same order. A method added here that waits for a back-end also needs a
// time-out rule, because limitOf relies on finding one.
const VPNPlugin::Route VPNPlugin::kRoutes[] = {
    {channels::kPrint, &VPNPlugin::handlePrint},
    {channels::kAccess, &VPNPlugin::handleAccess},
    {channels::kInit, &VPNPlugin::handleInit},
    {channels::kGetTunnelVersion, &VPNPlugin::handleGetTunnelVersion},
    {channels::kGetStatus, &VPNPlugin::handleGetStatus},
    {channels::kOn, &VPNPlugin::handleOn},
    {channels::kOff, &VPNPlugin::handleOff},
    {channels::kTunnelProperty, &VPNPlugin::handleTunnelProperty},
    {channels::kSetHive, &VPNPlugin::handleSetHive},
    {channels::kSetToken, &VPNPlugin::handleSetToken},
    {channels::kSetForceRouting, &VPNPlugin::handleSetForceRouting},
    {channels::kSetRules, &VPNPlugin::handleSetRules},
    {channels::kSetCidrRules, &VPNPlugin::handleSetCidrRules},
    {channels::kGetStunIp, &VPNPlugin::handleGetStunIp},
    {channels::kRepairNetwork, &VPNPlugin::handleRepairNetwork},
};

// The back-end is copied into a const member, so every later hasPacketTunnel() check gives the
// same result. The clock may be null, in which case answerAfter uses the system one.
VPNPlugin::VPNPlugin(Parts parts, QObject *parent)
    : QObject(parent),
      m_backend(parts.backend),
      m_vpn(std::move(parts.vpn)),
      m_helper(std::move(parts.helper)),
      m_clock(std::move(parts.clock))
{
    // Both are needed in either mode: the manager also serves the tunnel version and properties,
    // and the helper client holds the remembered arguments even when packet tunnels are used.
    Q_ASSERT(m_vpn && m_helper);
}

// Members are destroyed in reverse order of declaration. m_alive goes first, which makes actions
// still queued by onMain drop out, and m_helper goes before m_methodChannel, whose raw pointer it
// was given.
VPNPlugin::~VPNPlugin() = default;

// Gathers the parts from the bundle and hands them to the constructor. A helper client is built in
// packet-tunnel mode too, because dispatch stores every call's arguments in it.
std::unique_ptr<VPNPlugin> VPNPlugin::forBundle(const QString &appDir)
{
    Parts parts;
    // Fixed for the whole run: an extension added later changes nothing.
    parts.backend = channels::tunnelBackendBeside(appDir);
    parts.vpn = VPNManager::create();
    HelperSettings helper = HelperSettings::forBundle(appDir);
    // Copied out before the settings are moved into ZPQXPC on the next line; reading coreLibrary
    // after that move would give an unspecified value.
    QString core = helper.coreLibrary;
    parts.helper = std::make_unique<HelperClient>(ZPQXPC(std::move(helper)), std::move(core));
    return std::make_unique<VPNPlugin>(std::move(parts));
}

void VPNPlugin::setMethodChannel(std::unique_ptr<engine::MethodChannel> channel)
{
    // Ownership moves first, since the helper is then given a plain pointer to the object the
    // member holds. After this line `channel` itself is empty.
    m_methodChannel = std::move(channel);
    m_helper->setMethodChannel(m_methodChannel.get());
}

QStringList VPNPlugin::dispatchOrder()
{
    QStringList names;
    for (const Route &route : kRoutes)
        names.append(route.method);
    return names;
}

// Public entry point; the private dispatch does the lookup, the remembering and the call of the
// handler.
void VPNPlugin::handleMethodCall(const engine::MethodCall &call, Sink result) { dispatchVpnCall(call, std::move(result)); }

// Finds the route by exact method name, stores the arguments and only then runs the handler, on
// the same thread and before returning.
void VPNPlugin::dispatchVpnCall(const engine::MethodCall &call, Sink result)
{
    const ChannelArguments arguments = ChannelArguments::read(call.arguments);
    for (const Route &route : kRoutes) {
        if (call.method != route.method)
            continue;
        // Must come before the handler, because handlers read remembered() rather than the call
        // for most values. A method that matches no route never gets this far and so leaves the
        // remembered arguments alone.
        remember(call.method, arguments);
        (this->*route.handler)(arguments, std::move(result));
        // The sink was moved into the handler, so the loop must not go on and reach the answer
        // below it.
        return;
    }
    result->notImplemented();
}

// Overwrites every field belonging to the method with what this call carries. A "setHive" call,
// for example, assigns all seven of its fields, so a speed limit from an earlier call does not
// linger when the new call omits it. Fields of other methods stay as they were.
void VPNPlugin::remember(const QString &method, const ChannelArguments &arguments)
{
    RememberedArguments &remembered = m_helper->remembered();
    // Runs through the whole table without stopping at a match, since one method usually has
    // several rows.
    for (const RememberedKey &entry : kRememberedKeys) {
        if (method == entry.method)
            remembered.*entry.field = arguments.value(entry.key);
    }
    if (method == channels::kOn)
        remembered.useProxy = arguments.flag(QStringLiteral("useProxy"));
}

// --- Answers known at once

void VPNPlugin::handlePrint(const ChannelArguments &arguments, Sink result)
{
    const QByteArray line = arguments.text(QStringLiteral("message")).toUtf8() + '\n';
    // Written by length rather than as a C string, so a zero character inside the message does not
    // cut the line short.
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    // Standard output may be buffered when it is not a terminal; flushing makes the line appear at
    // once.
    std::fflush(stdout);
    result->success({});
}

void VPNPlugin::handleGetTunnelVersion(const ChannelArguments &, Sink result)
{
    const engine::MethodResult reply = channels::textReply(m_vpn->getTunnelVersion());
    result->success(reply.value);
}

// The property name was stored by remember() just before this runs, so it is this call's own; an
// absent one is looked up as an empty name.
void VPNPlugin::handleTunnelProperty(const ChannelArguments &, Sink result)
{
    const engine::MethodResult reply = channels::textReply(m_vpn->tunnelProperty(remembered().property.value_or(QString())));
    result->success(reply.value);
}

// --- The "set_" commands

void VPNPlugin::handleSetHive(const ChannelArguments &arguments, Sink result)
{
    // The list of required keys comes from the channel contract, so "setHive" must have an entry
    // there.
    const auto *method = channels::findVpnMethod(channels::kSetHive);
    // An incomplete call is answered null and reaches no back-end, yet its values have already
    // replaced the remembered ones.
    if (!arguments.hasAll(method->required)) {
        result->success({});
        return;
    }
    // A copy, so the tunnel action carries the values of this call. The helper action deliberately
    // reads the shared ones instead.
    const RememberedArguments r = remembered();
    runHelperCommand(
        channels::kSetHive, std::move(result),
        [this, r](VPNManager::Completion done) {
            m_vpn->setHive(r.ip, r.port, r.hive, r.dnsProtocol, r.uploadSpeedLimit, r.downloadSpeedLimit, r.ipv6Enable,
                           std::move(done));
        },
        [this](const HelperClient::Proxy &proxy, Done done) {
            // Read when sent, which may be after a later call changed them.
            const RememberedArguments &now = remembered();
            // Repeated at sending time because the values may have changed since the check above:
            // if a complete call is waiting for the helper and an incomplete one follows, the
            // required fields can be gone. The waiting call then sends nothing and completes, and
            // the dereferences below stay valid.
            if (!now.hasHive()) {
                done();
                return;
            }
            proxy->setHive(m_helper->dylib(), *now.ip, *now.port, *now.hive, now.dnsProtocol.value_or(kDefaultDnsProtocol),
                           now.uploadSpeedLimit.value_or(kDefaultUploadSpeedLimit),
                           now.downloadSpeedLimit.value_or(kDefaultDownloadSpeedLimit),
                           now.ipv6Enable.value_or(kDefaultIpv6Enable), std::move(done));
        });
}

// Same course as handleSetHive, but all five values are needed by the helper, so there are no
// defaults to fall back on.
void VPNPlugin::handleSetToken(const ChannelArguments &arguments, Sink result)
{
    const auto *method = channels::findVpnMethod(channels::kSetToken);
    if (!arguments.hasAll(method->required)) {
        result->success({});
        return;
    }
    const RememberedArguments r = remembered();
    runHelperCommand(
        channels::kSetToken, std::move(result),
        [this, r](VPNManager::Completion done) {
            m_vpn->setToken(r.app, r.uid, r.token, r.device, r.version, std::move(done));
        },
        [this](const HelperClient::Proxy &proxy, Done done) {
            const RememberedArguments &now = remembered();
            // Guards the five dereferences below against a later call having changed the
            // remembered values before this one is sent.
            if (!now.hasToken()) {
                done();
                return;
            }
            proxy->setToken(m_helper->dylib(), *now.app, *now.uid, *now.token, *now.device, *now.version, std::move(done));
        });
}

void VPNPlugin::handleSetForceRouting(const ChannelArguments &arguments, Sink result)
{
    if (!arguments.has(QStringLiteral("state"))) {
        result->success({});
        return;
    }
    // Captured for the tunnel action only; the helper action looks the state up again when it is
    // sent.
    const auto state = remembered().state;
    runHelperCommand(
        channels::kSetForceRouting, std::move(result),
        [this, state](VPNManager::Completion done) { m_vpn->setForce(state, std::move(done)); },
        [this](const HelperClient::Proxy &proxy, Done done) {
            // If the state has been dropped by then, the command counts as completed, so the app
            // still gets its null answer without waiting for the time-out.
            if (const auto now = remembered().state)
                proxy->setForce(m_helper->dylib(), *now, std::move(done));
            else
                done();
        });
}

void VPNPlugin::handleSetRules(const ChannelArguments &arguments, Sink result)
{
    if (!arguments.has(QStringLiteral("rules"))) {
        result->success({});
        return;
    }
    // As with the other commands, a snapshot for the tunnel action, while the helper is sent the
    // newest rules.
    const auto rules = remembered().rules;
    runHelperCommand(
        channels::kSetRules, std::move(result),
        [this, rules](VPNManager::Completion done) { m_vpn->setRule(rules, std::move(done)); },
        [this](const HelperClient::Proxy &proxy, Done done) {
            if (const auto now = remembered().rules)
                proxy->setRule(m_helper->dylib(), *now, std::move(done));
            else
                done();
        });
}

void VPNPlugin::handleSetCidrRules(const ChannelArguments &arguments, Sink result)
{
    if (!arguments.has(QStringLiteral("cidrRules"))) {
        result->success({});
        return;
    }
    const auto cidrRules = remembered().cidrRules;
    runHelperCommand(
        channels::kSetCidrRules, std::move(result),
        [this, cidrRules](VPNManager::Completion done) { m_vpn->setCidrRule(cidrRules, std::move(done)); },
        [this](const HelperClient::Proxy &proxy, Done done) {
            // Two quick calls may both send the later list, which leaves the helper with the
            // newest rules either way.
            if (const auto now = remembered().cidrRules)
                proxy->setCidrRule(m_helper->dylib(), *now, std::move(done));
            else
                done();
        });
}

// Common path of the five "set_" commands. Every route to an answer, be it completion, failed
// message, failed connection or time-out, goes through copies of one PendingAnswer, and the first
// to arrive wins.
void VPNPlugin::runHelperCommand(const QString &method, Sink result, TunnelAction tunnelAction,
                                 HelperAction helperAction)
{
    const PendingAnswer answer(std::move(result));
    // Whatever error the back-end's completion carries, the app is answered null.
    const Done done = [answer] { answer.answer(channels::nullReply()); };
    if (hasPacketTunnel()) {
        // The completion's error is dropped here because `done` carries no outcome.
        tunnelAction([done](std::optional<TunnelError>) { done(); });
        // No helper takes part in this mode, so the limit for a ready back-end applies.
        answerAfter(answer, limitOf(method, true), timeoutAnswerOf(method));
        return;
    }
    // The empty "unreachable" result is never used: with the second argument true, the connection
    // step answers a failure through the sink. Install::Never keeps a settings command from
    // installing the helper.
    withHelperProxy(answer, true, HelperClient::Install::Never, {}, [](const QString &text) { return channels::errorReply(channels::kErrorXpcConnection, text); },
                    channels::errorReply(channels::kErrorXpcConnection, channels::kMessageNoHelperProxy),
                    [this, method, answer, done, helperAction](const HelperClient::Proxy &proxy) {
                        m_helper->ensureHelperReady(
                            proxy,
                            [answer, done, helperAction, proxy] {
                                // A call answered meanwhile (its time-out, a failed message) sends nothing.
                                if (!answer.isAnswered())
                                    helperAction(proxy, done);
                            },
                            [done](const QString &) { done(); });
                        // The clock starts only once a proxy exists, and the limit depends on the
                        // helper's readiness as it stands after ensureHelperReady was called.
                        answerAfter(answer, limitOf(method, m_helper->helperReady()), timeoutAnswerOf(method));
                    });
}

// --- Shared steps

void VPNPlugin::withHelperProxy(const PendingAnswer &answer, bool reportInstallFailure, HelperClient::Install install,
                                const engine::MethodResult &unreachable,
                                std::function<engine::MethodResult(QString)> failed, const engine::MethodResult &noProxy,
                                std::function<void(HelperClient::Proxy)> then)
{
    // The connection step answers an installation failure itself, through this call's mark.
    class MarkedSink final : public engine::MethodResultSink {
    public:
        explicit MarkedSink(PendingAnswer answer) : m_answer(std::move(answer)) {}
        void success(const QVariant &value) override { m_answer.answer(engine::MethodResult::success(value)); }
        void error(const QString &code, const QString &message, const QVariant &) override
        {
            m_answer.answer(engine::MethodResult::error(code, message));
        }
        void notImplemented() override { m_answer.answer(engine::MethodResult::notImplemented()); }

    private:
        PendingAnswer m_answer;
    };

    // A null sink leaves the connection step with nothing to report to, which is why the callback
    // below must then answer "unreachable" itself.
    Sink sink = reportInstallFailure ? std::make_shared<MarkedSink>(answer) : nullptr;
    m_helper->ensureHelperConnection(
        std::move(sink), [this, answer, reportInstallFailure, unreachable, failed, noProxy, then](bool connected) {
            // Exactly one side answers a missing connection: the sink when there is one, otherwise
            // this branch.
            if (!connected) {
                if (!reportInstallFailure)
                    answer.answer(unreachable);
                return;
            }
            // The error handler belongs to the proxy, so it covers each message `then` sends
            // through it. It may fire after the call was answered, and the shared mark makes that
            // harmless.
            HelperClient::Proxy proxy = m_helper->helperProxy(
                [answer, failed](const xpc::XpcMessageError &error) { answer.answer(failed(error.localizedDescription())); });
            if (!proxy) {
                answer.answer(noProxy);
                return;
            }
            then(std::move(proxy));
        },
        install);
}

// Schedules an ordinary answer attempt rather than cancelling anything: if the back-end replied
// first, the late attempt has no effect.
void VPNPlugin::answerAfter(const PendingAnswer &answer, std::chrono::milliseconds limit, engine::MethodResult result,
                            std::function<void()> onAnswer)
{
    // A clock handed in through Parts takes precedence, which lets time-outs be driven without
    // real waiting.
    HelperClock &clock = m_clock ? *m_clock : *HelperClock::system();
    clock.schedule(limit, this, [answer, result = std::move(result), onAnswer = std::move(onAnswer)] {
        answer.answer(result, onAnswer);
    });
}

// Picks between the two limits of the method's rule for this back-end; the rule must exist.
std::chrono::milliseconds VPNPlugin::limitOf(const QString &method, bool helperWasReady) const
{
    const auto rule = channels::timeoutRule(method, m_backend);
    Q_ASSERT(rule);
    return helperWasReady ? rule->whenReady : rule->whenNotReady;
}

engine::MethodResult VPNPlugin::timeoutAnswerOf(const QString &method) const
{
    const auto rule = channels::timeoutRule(method, m_backend);
    return rule ? rule->answer : channels::nullReply();
}

// Wraps the action so that it can be called from any thread. The weak pointer to m_alive tells
// whether the plug-in still exists without touching it.
std::function<void()> VPNPlugin::onMain(std::function<void()> action) const
{
    return [alive = std::weak_ptr<int>(m_alive), action = std::move(action)] {
        // Reads nothing of the plug-in here, so it may run on any thread.
        QCoreApplication *application = QCoreApplication::instance();
        // Early exit that saves queuing; it does not replace the second check, because the plug-in
        // may be destroyed while the event waits in the queue.
        if (alive.expired() || !application)
            return;
        QMetaObject::invokeMethod(
            application,
            [alive, action] {
                if (!alive.expired())
                    action();
            },
            Qt::QueuedConnection);
    };
}

// No error gives the success status. An error from kVpnErrorDomain with code
// kVpnConfigurationStale gives kStatusConfigurationStale, while the same number from another
// domain, or an unlisted code, gives kStatusStartFailed.
QString VPNPlugin::tunnelErrorCode(const std::optional<TunnelError> &error)
{
    if (!error)
        return QString(channels::kStatusSuccess);
    if (error->domain == QLatin1String(kVpnErrorDomain)) {
        for (const StartErrorCode &entry : kStartErrorCodes) {
            if (entry.code == error->code)
                return QString(entry.status);
        }
    }
    return QString(channels::kStatusStartFailed);
}

// --- Quit

void VPNPlugin::shutdownHelper(Signal signal)
{
    // Done before connecting, so the tunnel is forgotten even if the helper cannot be reached.
    m_helper->setVpnOn(false);
    m_helper->setTunnelDown();
    // Signalled from whichever thread finishes first, never through the main thread, which may be waiting.
    const auto mark = channels::AnsweredMark::make();
    // Copied into several callbacks below, but all copies share the mark, so a reply followed by a
    // message failure still signals once. An empty signal is allowed.
    auto once = [mark, signal = std::move(signal)] {
        if (mark->testAndSet() && signal)
            signal();
    };
    // There is no app call to answer at quit, hence no sink; a failed connection shows only as
    // `connected` being false.
    m_helper->ensureHelperConnection(
        nullptr,
        [this, once](bool connected) {
            if (!connected) {
                once();
                return;
            }
            const HelperClient::Proxy proxy = m_helper->helperProxy([once](const xpc::XpcMessageError &) { once(); });
            if (!proxy) {
                once();
                return;
            }
            proxy->exitHelperWithCompletion(once);
        },
        HelperClient::Install::Never);
}

// --- Registration

void registerVpnChannel(engine::PluginRegistrar *registrar, VPNPlugin &plugin)
{
    // The handler is set while the channel is still owned here, then the plug-in takes ownership.
    // The handler refers to the plug-in by reference, which holds because the channel lives inside
    // it.
    auto channel = std::make_unique<engine::MethodChannel>(registrar->messenger(), QString(channels::kVpnChannelName));
    channel->setMethodCallHandler([&plugin](const engine::MethodCall &call, VPNPlugin::Sink result) {
        plugin.handleMethodCall(call, std::move(result));
    });
    plugin.setMethodChannel(std::move(channel));
}

}  // namespace mirrow::host
