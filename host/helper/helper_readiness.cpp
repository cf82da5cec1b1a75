// The readiness half of HelperClient: one run per connection brings the helper from connected to ready
// for every caller waiting on it.

#include "helper_client.h"

namespace mirrow::host {
namespace {

const QString kNotReady = QStringLiteral("1000");
const QString kAccessRefused = QStringLiteral("2000");

// What the node, DNS and routing settings fall back to when the app never gave them.
const QString kDefaultDnsProtocol = QStringLiteral("tls");
const QString kDefaultUploadSpeedLimit = QStringLiteral("6400");
const QString kDefaultDownloadSpeedLimit = QStringLiteral("0");
const QString kDefaultIpv6Enable = QStringLiteral("off");
const QString kDefaultForceState = QStringLiteral("on");

}  // namespace

void HelperClient::resetReadiness()
{
    // The dropped pairs are not called; a run that was under way is now stale.
    m_helperReady = false;
    m_helperInitializing = false;
    m_pendingCompletions.clear();
    ++m_runGeneration;
}

void HelperClient::ensureHelperReady(const Proxy &proxy, ReadyAction ready, FailureAction failure)
{
    if (m_helperReady) {
        if (ready)
            ready();
        return;
    }
    if (!proxy && !m_helperInitializing) {
        // Nothing to run on: the caller is told at once, as when the helper cannot be reached.
        if (failure)
            failure(kNotReady);
        return;
    }
    m_pendingCompletions.append({std::move(ready), std::move(failure)});
    if (m_helperInitializing)
        return;
    m_helperInitializing = true;
    const quint64 generation = ++m_runGeneration;
    const Mark run = AnsweredOnce::create();

    clock().schedule(timeouts().readiness, this, [this, run, generation] {
        if (generation == m_runGeneration && run->claim())
            failAll(kNotReady);
    });
    const std::weak_ptr<int> alive(m_alive);
    proxy->access(m_dylib, [this, alive, proxy, run, generation](bool granted, const QString &, const QString &) {
        post(alive, [this, proxy, run, generation, granted] { onAccessReply(proxy, run, generation, granted); });
    });
}

void HelperClient::onAccessReply(const Proxy &proxy, const Mark &run, quint64 generation, bool granted)
{
    // A run that was reset, timed out or refused is over; its late replies do nothing.
    if (generation != m_runGeneration || run->isAnswered())
        return;
    if (!granted) {
        if (run->claim())
            failAll(kAccessRefused);
        return;
    }
    const auto text = [](const RememberedArguments::Text &value) { return value.value_or(QString()); };
    const std::weak_ptr<int> alive(m_alive);
    proxy->tunnelInit(m_dylib, text(m_remembered.deviceApp), text(m_remembered.deviceName),
                      text(m_remembered.deviceBrand), text(m_remembered.deviceModel),
                      text(m_remembered.deviceOsVersion), [this, alive, proxy, run, generation] {
                          post(alive, [this, proxy, run, generation] {
                              if (generation == m_runGeneration)
                                  replayHelperState(proxy, run, generation);
                          });
                      });
}

void HelperClient::replayHelperState(const Proxy &proxy, const Mark &run, quint64 generation)
{
    // The run's time-out or a refusal came first.
    if (!run->claim())
        return;
    // New callers are served at once from here on, before the replay's replies arrive.
    m_helperReady = true;
    // The helper answered: the next loss is retried at once again.
    m_reconnectDelay = std::chrono::milliseconds(0);
    m_helperInitializing = false;

    // The replay's replies carry nothing; they only count down until every waiter can go.
    const Mark released = AnsweredOnce::create();
    auto release = [this, released, generation] {
        if (generation == m_runGeneration && released->claim())
            releaseAll();
    };
    auto outstanding = std::make_shared<int>(0);
    const std::weak_ptr<int> alive(m_alive);
    auto enter = [outstanding, alive, release] {
        ++*outstanding;
        return [outstanding, alive, release] {
            post(alive, [outstanding, release] {
                if (--*outstanding == 0)
                    release();
            });
        };
    };

    const RememberedArguments &r = m_remembered;
    if (r.hasToken())
        proxy->setToken(m_dylib, *r.app, *r.uid, *r.token, *r.device, *r.version, enter());
    if (r.hasHive()) {
        proxy->setHive(m_dylib, *r.ip, *r.port, *r.hive, r.dnsProtocol.value_or(kDefaultDnsProtocol),
                       r.uploadSpeedLimit.value_or(kDefaultUploadSpeedLimit),
                       r.downloadSpeedLimit.value_or(kDefaultDownloadSpeedLimit),
                       r.ipv6Enable.value_or(kDefaultIpv6Enable), enter());
    }
    proxy->setForce(m_dylib, r.state.value_or(kDefaultForceState), enter());
    if (r.rules)
        proxy->setRule(m_dylib, *r.rules, enter());
    if (r.cidrRules)
        proxy->setCidrRule(m_dylib, *r.cidrRules, enter());

    clock().schedule(timeouts().replayRelease, this, release);
}

void HelperClient::failAll(const QString &code)
{
    m_helperInitializing = false;
    const QList<Waiter> waiters = std::exchange(m_pendingCompletions, {});
    for (const Waiter &waiter : waiters) {
        if (waiter.failure)
            waiter.failure(code);
    }
}

void HelperClient::releaseAll()
{
    const QList<Waiter> waiters = std::exchange(m_pendingCompletions, {});
    for (const Waiter &waiter : waiters) {
        if (waiter.ready)
            waiter.ready();
    }
}

void HelperClient::helperInitialized(quint64 connectionSerial)
{
    post(m_alive, [this, connectionSerial] {
        // Only the connection the initialisation went over becomes ready.
        if (m_xpcConnection && m_xpcConnection->serial() == connectionSerial)
            m_helperReady = true;
    });
}

}  // namespace mirrow::host
