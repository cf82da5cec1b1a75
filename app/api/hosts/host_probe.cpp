#include "host_probe.h"

#include <QElapsedTimer>
#include <QTimer>
#include <deque>
#include <memory>

#include "api/api_client.h"
#include "api/api_exception.h"
#include "async/async_result.h"
#include "core/i18n/locale_model.h"
#include "core/logs/app_log.h"
#include "core/logs/caught.h"
#include "core/logs/log_shipping_agent.h"
#include "core/service_locator.h"
#include "host_registry.h"

namespace mirrow::app {
namespace {

QString protocolOf(const QString &host)
{
    return apiModeFor(host) == QLatin1String("zpq") ? QStringLiteral("zpq") : QStringLiteral("http");
}

// A healthy ping while the tunnel is down tells the user's real country.
void noteDetectedCountry(const ProbeResult &data)
{
    if (HostRegistry::instance().tunnelUp())
        return;
    const QJsonValue code = data.value(QLatin1String("country_code"));
    const QString text = code.isString() ? code.toString() : code.toVariant().toString();
    if (!text.isEmpty())
        LocaleModel::instance().setDetectedCountry(text);
}

void markFailed(const QString &host)
{
    auto &hosts = HostRegistry::instance();
    if (auto status = hosts.hostStatusOf(host)) {
        status->status = -1;
        hosts.setHostStatus(host, *status);
    }
}

// Every failure carries a message to show: an answer without "mark", a transport failure and a service
// error without a text of its own all say the generic "error_9500".
ProbeResult failureOf(const QString &host, const ProbeResult &result)
{
    ProbeResult failure{{QStringLiteral("host"), host}};
    for (auto it = result.begin(); it != result.end(); ++it)
        failure.insert(it.key(), it.value());
    const QJsonValue given = failure.value(QLatin1String("error"));
    QJsonObject error = given.isObject() ? given.toObject() : QJsonObject();
    if (given.isString() && !given.toString().isEmpty())
        error.insert(QStringLiteral("message"), given.toString());
    if (!error.value(QLatin1String("message")).isString())
        error.insert(QStringLiteral("message"), translate(QStringLiteral("error_9500")));
    failure.insert(QStringLiteral("error"), error);
    return failure;
}

// The state one probe group shares between its probes.
struct GroupState {
    ProbeGroupOptions options;
    QStringList hosts;
    QString chosen;
    std::optional<QString> fallback;
    int pending = 0;
    bool foundCalled = false;
    // This group's own fallback confirmed the host: it does not shut out the group's better answers.
    bool confirmedByFallback = false;
    // Every probe of the group has the time-out in force when the group began, also one that waited for its
    // place while the group confirmed a host.
    std::chrono::milliseconds limit{0};
    // Probes holding one of the group's places, and those waiting for one in list order.
    int running = 0;
    std::deque<std::shared_ptr<AsyncEvent>> waiting;
};

// Waits for one of the group's places; the place is the caller's until `leavePlace`.
QCoro::Task<> takePlace(std::shared_ptr<GroupState> group)
{
    if (group->running < kProbesInFlight) {
        ++group->running;
        co_return;
    }
    auto turn = std::make_shared<AsyncEvent>();
    group->waiting.push_back(turn);
    co_await *turn;
}

// Hands the place to the next waiting probe (from the event loop, so a run of probes that fail at once
// does not start each other on one ever deeper stack), or frees it.
void leavePlace(GroupState &group)
{
    if (group.waiting.empty()) {
        --group.running;
        return;
    }
    std::shared_ptr<AsyncEvent> next = group.waiting.front();
    group.waiting.pop_front();
    QTimer::singleShot(0, [next] { next->set(); });
}

void adoptChosen(GroupState &group)
{
    auto &hosts = HostRegistry::instance();
    if (!group.options.keepManualHost && !hosts.savedHosts().contains(hosts.baseUrl())) {
        QStringList saved = hosts.savedHosts();
        saved.append(hosts.baseUrl());
        hosts.setSavedHosts(saved);
        hosts.persistHostList();
    }
    if (!group.foundCalled) {
        group.foundCalled = true;
        if (group.options.onHostFound)
            group.options.onHostFound();
    }
}

void applyGroupRule(GroupState &group, const QString &host, qsizetype index, const ProbeResult &result)
{
    auto &hosts = HostRegistry::instance();
    if (!group.chosen.isEmpty() || !result.contains(QLatin1String("mark")))
        return;
    if (!group.options.acceptAfterConfirmed && hosts.hostConfirmed() && !group.confirmedByFallback)
        return;
    if (hosts.timeoutSeen()) {
        if (apiModeFor(host) == QLatin1String("zpq"))
            group.chosen = host;
        else if (!group.fallback)
            group.fallback = host;
    } else {
        group.chosen = host;
    }
    if (!group.chosen.isEmpty()) {
        hosts.setBaseUrl(group.chosen);
    } else if (index == group.hosts.size() - 1) {
        group.chosen = group.fallback.value_or(host);
        hosts.setBaseUrl(group.chosen);
    }
    if (hosts.baseUrl().isEmpty())
        hosts.setBaseUrl(host);
    hosts.setHostConfirmed(true);
    hosts.noteTestHost();
    if (group.chosen.isEmpty()) {
        group.confirmedByFallback = true;
        return;
    }
    adoptChosen(group);
}

// The group has finished: a fallback it confirmed but never chose becomes the base URL after all.
void finishGroup(GroupState &group)
{
    if (!group.chosen.isEmpty() || !group.fallback)
        return;
    auto &hosts = HostRegistry::instance();
    group.chosen = *group.fallback;
    hosts.setBaseUrl(group.chosen);
    hosts.noteTestHost();
    adoptChosen(group);
}

ProbeFuture probeInGroup(std::shared_ptr<GroupState> group, QString host, qsizetype index)
{
    QCoro::Task<> place = takePlace(group);
    co_await std::move(place);
    std::function<void(const ProbeResult &)> onResult = [group, host, index](const ProbeResult &result) {
        applyGroupRule(*group, host, index, result);
    };
    ProbeFuture probe = probeHostWithin(host, onResult, group->limit);
    std::optional<ProbeResult> result = co_await std::move(probe);
    leavePlace(*group);
    if (--group->pending == 0)
        finishGroup(*group);
    co_return result;
}

}  // namespace

bool isHealthyResult(const ProbeResult &result) { return result.contains(QLatin1String("mark")); }

bool isFailureResult(const ProbeResult &result)
{
    return result.value(QLatin1String("host")).isString() && !result.contains(QLatin1String("mark"));
}

ProbeFuture probeHost(QString host, std::function<void(const ProbeResult &)> onResult,
                      std::optional<std::chrono::milliseconds> timeout)
{
    return probeHostWithin(std::move(host), std::move(onResult), HostRegistry::instance().probeTimeout(timeout));
}

ProbeFuture probeHostWithin(QString host, std::function<void(const ProbeResult &)> onResult,
                            std::chrono::milliseconds limit)
{
    auto &hosts = HostRegistry::instance();
    const QDateTime start = QDateTime::currentDateTime();
    QElapsedTimer elapsed;
    elapsed.start();
    hosts.setHostStatus(host, HostStatus{start, 0, 0, protocolOf(host)});

    ProbeResult result;
    try {
        auto client = ServiceLocator::instance().get<ApiClient>();
        result = co_await client->pingHost(host, limit);
        noteDetectedCountry(result);
    } catch (const ApiException &error) {
        result = ProbeResult{{QStringLiteral("error"), error.error().value_or(QJsonObject())}};
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("Probe of ") + host + QStringLiteral(" failed: ") + QString::fromUtf8(error.what()));
        result = ProbeResult();
    }

    try {
        if (auto status = hosts.hostStatusOf(host); status && status->start == start) {
            status->duration = elapsed.elapsed();
            status->status = 1;
            hosts.setHostStatus(host, *status);
        }
        debugLog(QVariantMap{{QStringLiteral("message"), host + QStringLiteral(" response")},
                             {QStringLiteral("result"), result.toVariantMap()}});
        if (!isHealthyResult(result)) {
            result = failureOf(host, result);
            markFailed(host);
            if (isLogEventOn(QStringLiteral("domain_error_single"))) {
                const QJsonValue reason = result.value(QLatin1String("error")).toObject().value(QLatin1String("reason"));
                QVariantMap record{{QStringLiteral("message"), QStringLiteral("Single Domain Failed: ") + host},
                                   {QStringLiteral("reason"), reason.toVariant()}};
                (void)sendRemoteLog(std::move(record));
            }
        }
        if (onResult)
            onResult(result);
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("Probe result of ") + host + QStringLiteral(" not handled: ") +
                 QString::fromUtf8(error.what()));
        co_return std::nullopt;
    }
    co_return std::optional<ProbeResult>(result);
}

std::vector<ProbeFuture> probeHostGroup(ProbeGroupOptions options)
{
    auto group = std::make_shared<GroupState>();
    group->hosts = options.hosts.value_or(HostRegistry::instance().knownHosts());
    group->limit = HostRegistry::instance().probeTimeout(options.timeout);
    group->options = std::move(options);
    group->pending = static_cast<int>(group->hosts.size());
    std::vector<ProbeFuture> futures;
    const QStringList hosts = group->hosts;
    for (qsizetype i = 0; i < hosts.size(); ++i)
        futures.push_back(probeInGroup(group, hosts[i], i));
    return futures;
}

}  // namespace mirrow::app
