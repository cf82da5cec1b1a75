// Verifying that a tunnel the host reports up carries internet traffic: test URLs are fetched through it,
// the first answer marks the connection verified, and the fastest answer per node is tried first next time.
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <chrono>

#include <qcoro/qcorotimer.h>

#include "api/api_client.h"
#include "async/timeout.h"
#include "core/guarded_scope.h"
#include "core/logs/caught.h"
#include "core/service_locator.h"
#include "core/listenable.h"
#include "tunnel_verifier.h"
#include "vpn/connect/tunnel_switch.h"
#include "vpn/routing/routing_settings.h"
#include "vpn/tunnel_status.h"
#include "vpn/vpn_settings.h"

namespace mirrow::app {
namespace {

using namespace std::chrono_literals;

// Probes of one pass start this far apart, so a fast URL can end the pass before the slower ones start.
constexpr auto kProbeSpacing = 1s;
// A verified connection whose quick re-check failed tells its listeners this much later if a probe still runs.
constexpr auto kFailedRecheckNotice = 5s;
// In proxy mode the probe goes through the host's local proxy, as the user's traffic does.
const QString kLocalProxyRule = QStringLiteral("PROXY 127.0.0.1:9876");

const QString kHost = QStringLiteral("host");
const QString kDuration = QStringLiteral("duration");

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

QCoro::Task<> waitFor(AsyncEvent event) { co_await event; }

// Waits until `clock` reads at least `deadline`. Qt's timers are coarse and may fire a little early, so
// the wait is measured on the monotonic clock and taken up again until the deadline has passed.
QCoro::Task<> sleepUntil(const QElapsedTimer &clock, std::chrono::milliseconds deadline)
{
    for (;;) {
        const std::chrono::milliseconds left = deadline - std::chrono::milliseconds(clock.elapsed());
        if (left <= std::chrono::milliseconds(0))
            co_return;
        co_await QCoro::sleepFor(left);
    }
}

// Runs one probe and keeps its result where the pass can read it; `done` is set when it has ended.
QCoro::Task<> runProbe(QPointer<TunnelVerifier> self, QString url, std::function<void()> onSuccess,
                       std::shared_ptr<QVariantMap> result, AsyncEvent done)
{
    try {
        if (self)
            *result = co_await self->probeTestDomain(url, std::move(onSuccess));
    } catch (...) {
        logCaught(QStringLiteral("Running a verification probe"));
        result->clear();
    }
    done.set();
}

}  // namespace

QString TunnelVerifier::connectionKey() const
{
    const QVariantMap &hive = m_switch.lastHiveArgs();
    return QStringList{hive.value(QStringLiteral("ip")).toString(), hive.value(QStringLiteral("hive")).toString(),
                       hive.value(QStringLiteral("port")).toString()}
        .join(QLatin1Char('|'));
}

QCoro::Task<QVariantMap> TunnelVerifier::probeTestDomain(QString url, std::function<void()> onSuccess)
{
    const qint64 start = nowMs();
    auto &locator = ServiceLocator::instance();
    if (!locator.isReady<ApiClient>())
        co_return QVariantMap();
    auto client = locator.get<ApiClient>();
    GetOptions options;
    options.absoluteUrl = true;
    options.addCommon = false;
    options.sign = false;
    options.retries = 0;
    if (m_routing.isProxyMode())
        options.proxyChoice = [](const QUrl &) { return kLocalProxyRule; };
    QPointer<TunnelVerifier> self(this);
    const ReplyEnvelope reply = co_await client->sendGetRequest(url, std::move(options));
    if (!self)
        co_return QVariantMap();
    // Any HTTP answer, an error status included, shows that traffic gets through.
    const bool answered = !reply.data().isUndefined() || reply.rawResponse().has_value();
    if (!answered)
        co_return QVariantMap();
    co_return recordProbeSuccess(url, onSuccess, start);
}

QVariantMap TunnelVerifier::recordProbeSuccess(const QString &url, const std::function<void()> &onSuccess,
                                               qint64 startMs)
{
    QVariantMap record{{kHost, url}, {kDuration, nowMs() - startMs}};
    if (m_status.tunneled() && m_status.connected() != Verification::Verified) {
        m_status.setConnected(Verification::Verified);
        m_listeners.notifyListeners();
        m_probes.remember(connectionKey(), record);
    }
    if (onSuccess)
        onSuccess();
    return record;
}

QCoro::Task<> TunnelVerifier::verifyTunnelInternet(bool force)
{
    if (!m_settings.probeEnabled()) {
        // With the probe off a tunnel that is up counts as carrying traffic.
        if (m_status.tunneled()) {
            m_status.setConnected(Verification::Verified);
            m_listeners.notifyListeners();
        }
        co_return;
    }
    if (!m_status.tunneled() || (m_probesRunning >= 1 && !force))
        co_return;

    QPointer<TunnelVerifier> self(this);
    ++m_probesRunning;
    auto quickSuccess = std::make_shared<bool>(false);
    try {
        const QString nodeKey = connectionKey();
        const QStringList urls = m_settings.testDomains();
        const std::optional<QVariantMap> cached = m_probes.of(nodeKey);
        if (cached && urls.contains(cached->value(kHost).toString())) {
            const qint64 budget = ProbeRecords::budgetMs(*cached);
            AsyncEvent quickDone;
            detach(runProbe(self, cached->value(kHost).toString(), [quickSuccess] { *quickSuccess = true; },
                            std::make_shared<QVariantMap>(), quickDone));
            try {
                co_await withTimeout(waitFor(quickDone), std::chrono::milliseconds(budget));
            } catch (const TimeoutError &) {
                // The cached URL did not answer in time; the full pass decides.
            }
            if (!self)
                co_return;
        }
        if (!*quickSuccess && m_status.isVerified()) {
            m_status.setConnected(Verification::Failed);
            QTimer::singleShot(kFailedRecheckNotice, this, [this] {
                if (m_probesRunning > 0)
                    m_listeners.notifyListeners();
            });
        }
        if (m_status.tunneled() && m_status.connected() != Verification::Verified) {
            QList<std::shared_ptr<QVariantMap>> results;
            QList<AsyncEvent> ended;
            QElapsedTimer passClock;
            passClock.start();
            std::chrono::milliseconds nextStart{0};
            for (const QString &url : urls) {
                if (!m_status.tunneled() || m_status.connected() == Verification::Verified)
                    break;
                auto result = std::make_shared<QVariantMap>();
                AsyncEvent done;
                results.append(result);
                ended.append(done);
                detach(runProbe(self, url, {}, result, done));
                nextStart += kProbeSpacing;
                co_await sleepUntil(passClock, nextStart);
                if (!self)
                    co_return;
            }
            for (const AsyncEvent &done : ended)
                co_await done;
            if (!self)
                co_return;
            keepFastestProbe(nodeKey, results);
        }
    } catch (...) {
        // A failed probe is an empty result; nothing leaves the pass.
        logCaught(QStringLiteral("Verifying the tunnel's internet"));
    }
    if (!self)
        co_return;
    --m_probesRunning;
    if (m_status.tunneled() && m_status.connected() != Verification::Verified && m_probesRunning < 1) {
        if (m_settings.disconnectOnProbeFailure()) {
            co_await m_switch.turnOff(true);
        } else {
            m_status.setConnected(Verification::Failed);
            m_listeners.notifyListeners();
        }
    }
}

void TunnelVerifier::keepFastestProbe(const QString &nodeKey, const QList<std::shared_ptr<QVariantMap>> &results)
{
    QList<QVariantMap> answers;
    for (const auto &result : results)
        answers.append(*result);
    m_probes.keepFastest(nodeKey, answers);
}

}  // namespace mirrow::app
