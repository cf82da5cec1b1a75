// Helper mode: the handlers drive the privileged helper through HelperClient. The helper's replies and a
// proxy's failed messages arrive on the connection's thread; they answer through the call's mark, and
// anything that changes the client's state is carried to the main thread first.
#include "channels/vpn_codes.h"
#include "channels/vpn_replies.h"
#include "vpn_plugin.h"

namespace mirrow::host {
namespace {

using channels::PendingAnswer;

// What the helper is switched on with when the app gave nothing.
const QString kDefaultTlsMode = QStringLiteral("31");

engine::MethodResult unreachable() { return channels::statusReply(channels::kStatusHelperUnavailable); }
engine::MethodResult unreachableFor(const QString &) { return unreachable(); }
engine::MethodResult nullFor(const QString &) { return channels::nullReply(); }
engine::MethodResult messageFailure(const QString &text)
{
    return channels::errorReply(channels::kErrorXpcConnection, text);
}
engine::MethodResult noProxy()
{
    return channels::errorReply(channels::kErrorXpcConnection, channels::kMessageNoHelperProxy);
}

}  // namespace

void VPNPlugin::helperAccess(const PendingAnswer &answer)
{
    withHelperProxy(answer, false, HelperClient::Install::Never, unreachable(), unreachableFor, unreachable(),
                    [this, answer](HelperClient::Proxy proxy) {
        // The installed helper's build is checked once per run, and again after a failed reinstallation.
        m_helper->checkHelperVersionIfNeeded();
        proxy->access(m_helper->dylib(), [answer](bool granted, const QString &, const QString &) {
            answer.answer(channels::statusReply(granted ? channels::kStatusSuccess : channels::kStatusAccessRefused));
        });
        answerAfter(answer, limitOf(channels::kAccess, true), timeoutAnswerOf(channels::kAccess));
    });
}

void VPNPlugin::helperInit(const PendingAnswer &answer)
{
    withHelperProxy(answer, true, HelperClient::Install::Never, {}, messageFailure, noProxy(), [this, answer](HelperClient::Proxy proxy) {
        const quint64 serial = m_helper->xpcConnection()->serial();
        const RememberedArguments &r = remembered();
        const auto text = [](const RememberedArguments::Text &value) { return value.value_or(QString()); };
        proxy->tunnelInit(m_helper->dylib(), text(r.deviceApp), text(r.deviceName), text(r.deviceBrand),
                          text(r.deviceModel), text(r.deviceOsVersion), onMain([this, answer, serial] {
                              // The connection is ready even when the call already timed out.
                              m_helper->helperInitialized(serial);
                              answer.answer(channels::nullReply());
                          }));
        answerAfter(answer, limitOf(channels::kInit, true), timeoutAnswerOf(channels::kInit));
    });
}

void VPNPlugin::helperGetStatus(const PendingAnswer &answer)
{
    // No helper, a failed message and silence all read as "unknown" (null), never as an error.
    withHelperProxy(answer, false, HelperClient::Install::Never, channels::nullReply(), nullFor, channels::nullReply(),
                    [this, answer](HelperClient::Proxy proxy) {
                        proxy->getStatusWithCompletion([answer](bool up) { answer.answer(channels::flagReply(up)); });
                        answerAfter(answer, limitOf(channels::kGetStatus, true), timeoutAnswerOf(channels::kGetStatus));
                    });
}

void VPNPlugin::helperOn(const PendingAnswer &answer)
{
    // Switching on is the user's action that may install (or reinstall) the helper, asking for consent once.
    withHelperProxy(answer, false, HelperClient::Install::WhenMissing, unreachable(), unreachableFor, unreachable(),
                    [this, answer](HelperClient::Proxy proxy) {
        m_helper->ensureHelperReady(
            proxy,
            [this, answer, proxy] {
                if (answer.isAnswered())
                    return;
                const RememberedArguments &r = remembered();
                proxy->iosOn(m_helper->dylib(), r.tlsMode.value_or(kDefaultTlsMode), r.dnsMode.value_or(QString()),
                             r.useProxy, onMain([this, answer] {
                                 // Only an answered switch counts: one after the time-out leaves it off.
                                 answer.answer(channels::statusReply(channels::kStatusSuccess),
                                               [this] { m_helper->setVpnOn(true); });
                             }));
            },
            [answer](const QString &code) { answer.answer(engine::MethodResult::success(code)); });
        answerAfter(answer, limitOf(channels::kOn, m_helper->helperReady()), timeoutAnswerOf(channels::kOn));
    });
}

void VPNPlugin::helperOff(const PendingAnswer &answer)
{
    // Does not wait for readiness: switching off must work on a helper that was just reached.
    withHelperProxy(answer, true, HelperClient::Install::Never, {}, messageFailure, noProxy(), [this, answer](HelperClient::Proxy proxy) {
        proxy->iosOff(m_helper->dylib(), [answer] { answer.answer(channels::nullReply()); });
        answerAfter(answer, limitOf(channels::kOff, true), timeoutAnswerOf(channels::kOff));
    });
}

void VPNPlugin::helperRepairNetwork(const PendingAnswer &answer)
{
    // The repair is the user's action too: it may install a missing helper.
    withHelperProxy(answer, true, HelperClient::Install::WhenMissing, {}, messageFailure, noProxy(),
                    [this, answer](HelperClient::Proxy proxy) {
        // A reset the helper reports as failed is answered as a failure, never as success.
        proxy->resetDNSWithCompletion([answer](bool reset) {
            answer.answer(channels::statusReply(reset ? channels::kStatusSuccess : channels::kStatusRepairFailed));
        });
        answerAfter(answer, limitOf(channels::kRepairNetwork, true), timeoutAnswerOf(channels::kRepairNetwork));
    });
}

}  // namespace mirrow::host
