/*
 * Finds a working API host by trying five sources in order and stopping after the first step that
 * leaves the registry with a confirmed host. discoverHosts drives the steps, and one Run shared by
 * the coroutines gathers the failures, so that later steps skip hosts that already failed. Success
 * leads to reportAndAdopt, which reports those failures to the service and takes over the lists it
 * returns; running out of sources leads to finishAllFailed. The steps also communicate through
 * HostRegistry, which holds the base URL, the known hosts and the confirmed flag.
 */
#include "host_discovery.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <memory>
#include <vector>

#include "api/api_client.h"
#include "api/session/user_model.h"
#include "built_in_hosts.h"
#include "core/config/remote_config.h"
#include "core/identity/app_identity.h"
#include "core/logs/app_log.h"
#include "core/logs/log_shipping_agent.h"
#include "core/service_locator.h"
#include "host_pages.h"
#include "host_probe.h"
#include "host_registry.h"
#include "host_report.h"

namespace mirrow::app {
namespace {

// Hosts can be probed directly; Pages must first be fetched and read for the hosts they name.
enum class SourceKind { Hosts, Pages };

struct Step {
    QString label;
    SourceKind kind;
    bool longLimit;  // the last step has no time-out of its own: the longest applies
};

// The order must match the cases in sourceOf. discoverHosts also relies on index 0 being the known
// hosts and index 4 the built-in pages.
const Step kSteps[] = {
    {QStringLiteral("hub domains"), SourceKind::Hosts, false},
    {QStringLiteral("hub needles"), SourceKind::Pages, false},
    {QStringLiteral("channel default app hub domains"), SourceKind::Hosts, false},
    {QStringLiteral("default app hub domains"), SourceKind::Hosts, false},
    {QStringLiteral("default app needles"), SourceKind::Pages, true},
};

// Called anew for each step, so a step sees registry changes made while earlier ones were running.
QStringList sourceOf(int index)
{
    auto &hosts = HostRegistry::instance();
    switch (index) {
    case 0: return hosts.knownHosts();
    case 1: return hosts.needlePages();
    case 2: return channelHosts(AppIdentity::channel());
    case 3: return builtInHosts();
    default: return builtInPages();
    }
}

QJsonObject errorOf(const QJsonObject &failure) { return failure.value(QLatin1String("error")).toObject(); }

QJsonValue textOrNull(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return QJsonValue::Null;
    if (value.isString())
        return value;
    // Seventeen significant digits are enough to tell any two doubles apart, and a whole number
    // such as 9500 still prints as "9500".
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    const QJsonDocument document = value.isObject() ? QJsonDocument(value.toObject()) : QJsonDocument(value.toArray());
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

QJsonValue errorCodeOf(const QJsonObject &failure)
{
    // A code at the top level wins over the one in the error map even when it is null, because
    // contains tests only for presence.
    if (failure.contains(QLatin1String("error_code")))
        return textOrNull(failure.value(QLatin1String("error_code")));
    return textOrNull(errorOf(failure).value(QLatin1String("error_code")));
}

QJsonValue messageOf(const QJsonObject &failure) { return textOrNull(errorOf(failure).value(QLatin1String("message"))); }

// Adds one value per failure, null included, so that columns built from the same failures stay
// aligned by index.
QList<QVariant> column(const QList<QJsonObject> &failures, const std::function<QJsonValue(const QJsonObject &)> &pick)
{
    QList<QVariant> values;
    for (const QJsonObject &failure : failures)
        values.append(pick(failure).toVariant());
    return values;
}

// Keeps the order and drops empty and repeated texts: "a", "", "b", "a" gives a, b. Anything but
// an array gives an empty list, which reportAndAdopt treats as nothing to adopt.
QStringList cleanList(const QJsonValue &value)
{
    QStringList items;
    if (!value.isArray())
        return items;
    for (const QJsonValue &item : value.toArray()) {
        const QString text = item.isString() ? item.toString() : item.toVariant().toString();
        if (!text.isEmpty() && !items.contains(text))
            items.append(text);
    }
    return items;
}

QStringList without(const QStringList &items, const QSet<QString> &excluded)
{
    QStringList kept;
    for (const QString &item : items)
        if (!excluded.contains(item))
            kept.append(item);
    return kept;
}

void reportGroupFailure(const QString &label, const QStringList &source)
{
    if (!isLogEventOn(QStringLiteral("domain_error_group")))
        return;
    QVariantMap record{{QStringLiteral("message"), QStringLiteral("Group domains failed: ") + label},
                       {QStringLiteral("invalid_hosts"), source}};
    (void)sendRemoteLog(std::move(record));
}

// One discovery run's shared state.
struct Run {
    DiscoveryOptions options;
    QList<QJsonObject> failures;
    // Hosts of the recorded failures. Later steps leave them out, and a base URL found here loses
    // its confirmed flag.
    QSet<QString> failedHosts;
    // Shared by both outcomes, so a run calls either onHostFound or onAllFailed, and at most once.
    bool callbackDone = false;

    void noteResults(const std::vector<std::optional<ProbeResult>> &results)
    {
        // An empty optional is passed over: a probe that gave no result does not count as a
        // failure.
        for (const auto &result : results) {
            if (result && isFailureResult(*result)) {
                failures.append(*result);
                failedHosts.insert(result->value(QLatin1String("host")).toString());
            }
        }
    }
    void hostFound()
    {
        if (callbackDone)
            return;
        // Set before the call, so a callback that leads back here finds the run already announced.
        callbackDone = true;
        if (options.onHostFound)
            options.onHostFound();
    }
};

// Takes the vector by value so that the coroutine frame owns the futures while it is suspended.
// Results keep the order of the futures.
QCoro::Task<std::vector<std::optional<ProbeResult>>> awaitAll(std::vector<ProbeFuture> futures)
{
    std::vector<std::optional<ProbeResult>> results;
    for (auto &future : futures)
        results.push_back(co_await std::move(future));
    co_return results;
}

// Probes a group of the run's hosts (none: the known hosts); a found host is the run's.
std::vector<ProbeFuture> probeRunGroup(const std::shared_ptr<Run> &run, std::optional<QStringList> hosts,
                                       bool acceptAfterConfirmed, std::optional<std::chrono::milliseconds> timeout)
{
    ProbeGroupOptions group;
    // The lambda holds the shared pointer, which keeps the Run alive for as long as a probe may
    // still call it.
    group.onHostFound = [run] { run->hostFound(); };
    group.keepManualHost = run->options.keepManualHost;
    group.hosts = std::move(hosts);
    group.acceptAfterConfirmed = acceptAfterConfirmed;
    group.timeout = timeout;
    return probeHostGroup(std::move(group));
}

// Shared by the page coroutines of one step. It keeps a host named on two pages from being probed
// twice and tells the step whether any page led to a probe.
struct PageStep {
    QSet<QString> tried;
    std::vector<std::optional<ProbeResult>> results;
    int started = 0;
};

// The parameters are taken by value because the coroutine suspends, and a reference could outlive
// what it points to.
QCoro::Task<> probePage(std::shared_ptr<Run> run, std::shared_ptr<PageStep> step, QString page,
                        std::optional<std::chrono::milliseconds> timeout)
{
    const QStringList hosts = co_await fetchHostsFromPage(page, timeout);
    auto &registry = HostRegistry::instance();
    // A host from another page may have been confirmed while this fetch was pending; probing more
    // is then pointless.
    if (registry.hostConfirmed())
        co_return;
    QStringList fresh;
    for (const QString &host : hosts) {
        // failedHosts covers the earlier steps, since this step's failures are noted only after
        // all its pages end; tried covers the current step. If one page names x and y and a later
        // one y and z, the later one probes only z.
        if (run->failedHosts.contains(host) || step->tried.contains(host))
            continue;
        step->tried.insert(host);
        fresh.append(host);
    }
    if (fresh.isEmpty())
        co_return;
    for (const QString &host : fresh)
        registry.addKnownHost(host);
    std::vector<ProbeFuture> futures = probeRunGroup(run, fresh, false, timeout);
    step->started += static_cast<int>(futures.size());
    auto results = co_await awaitAll(std::move(futures));
    for (auto &result : results)
        step->results.push_back(std::move(result));
}

// Probes the hosts the report named; the first healthy one becomes the base URL, and a hub list that holds
// the base URL becomes the known and saved list.
QCoro::Task<> probeReportedHosts(QStringList hub, QSet<QString> failed)
{
    ProbeGroupOptions group;
    // The run announced its host before the report was sent, so this group has nobody left to
    // tell.
    group.onHostFound = [] {};
    group.hosts = without(hub, failed);
    group.acceptAfterConfirmed = true;
    co_await awaitAll(probeHostGroup(std::move(group)));
    auto &hosts = HostRegistry::instance();
    if (hub.contains(hosts.baseUrl())) {
        hosts.setKnownHosts(hub);
        hosts.setSavedHosts(hub);
        hosts.persistHostList();
    }
}

FieldMap reportFields(const QList<QJsonObject> &failures)
{
    FieldMap fields = failureReportFields(failures);
    // The token is added here and not in failureReportFields, because finishAllFailed uses that
    // function for its log record, which must not carry the token.
    if (const auto &user = HostRegistry::instance().sessionUser(); user && !user->token.isEmpty())
        fields.insert(QStringLiteral("token"), user->token);
    return fields;
}

QCoro::Task<> reportAndAdopt(std::shared_ptr<Run> run)
{
    QJsonObject data;
    try {
        auto client = ServiceLocator::instance().get<ApiClient>();
        data = co_await reportHosts(*client, reportFields(run->failures));
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("Host report failed: ") + QString::fromUtf8(error.what()));
        // The lists stay as they were, but in the order this run's probes found: a dead host must not stay
        // first for the next start.
        HostRegistry::instance().persistHostList();
        co_return;
    }
    auto &hosts = HostRegistry::instance();
    const QStringList hub = cleanList(data.value(QLatin1String("hub")));
    const QStringList needle = cleanList(data.value(QLatin1String("needle")));
    // The two lists are adopted independently: an empty page list leaves the stored pages alone
    // and does not stop the hosts from being taken over.
    if (!needle.isEmpty()) {
        hosts.setNeedlePages(needle);
        hosts.setSavedNeedlePages(needle);
        hosts.persistNeedleList();
    }
    if (hub.isEmpty()) {
        // Nothing to adopt; the saved list is still written healthy first.
        hosts.persistHostList();
        co_return;
    }
    hosts.setKnownHosts(hub);
    hosts.noteTestHost();
    const bool keep = run->options.keepManualHost;
    if (!hosts.baseUrlKnown() && !keep) {
        if (auto fastest = hosts.fastestHealthyHost()) {
            hosts.setBaseUrl(*fastest);
            hosts.noteTestHost();
            // After a time-out, a base URL in another mode gives way to the fastest TCP host. If
            // there is none, the choice just made stands.
            if (hosts.timeoutSeen() && apiModeFor(hosts.baseUrl()) != QLatin1String("zpq")) {
                if (auto tcp = hosts.fastestTcpHost()) {
                    hosts.setBaseUrl(*tcp);
                    hosts.noteTestHost();
                }
            }
        }
    }
    // Asked again because the block above may have chosen another base URL.
    if (hosts.baseUrlKnown() || keep) {
        hosts.setSavedHosts(hosts.knownHosts());
        hosts.persistHostList();
        co_return;
    }
    // The base URL is still not a known one here, so it joins the list before saving; otherwise
    // the next start would lose it. The reported hosts are then probed without waiting, leaving
    // out those that failed in this run.
    hosts.setBaseUrlKnown(true);
    hosts.addKnownHost(hosts.baseUrl());
    hosts.setSavedHosts(hosts.knownHosts());
    hosts.persistHostList();
    (void)probeReportedHosts(hub, run->failedHosts);
}

// The manual host is tried once more, in the background, when every source failed.
QCoro::Task<> retryManualHost(QString host)
{
    const std::optional<ProbeResult> result = co_await probeHost(host);
    if (!result || !isHealthyResult(*result))
        co_return;
    // This can end after onAllFailed has been called. The recovered host then shows only in the
    // registry, as no callback follows.
    auto &hosts = HostRegistry::instance();
    hosts.setBaseUrl(host);
    hosts.setHostConfirmed(true);
    hosts.noteTestHost();
}

void finishAllFailed(const std::shared_ptr<Run> &run)
{
    auto &hosts = HostRegistry::instance();
    // Gives requests an address even though no host was confirmed; a base URL that is already set
    // stays.
    if (hosts.baseUrl().isEmpty() && !hosts.knownHosts().isEmpty())
        hosts.setBaseUrl(hosts.knownHosts().first());
    if (const auto manual = manualHost())
        (void)retryManualHost(*manual);

    const FieldMap fields = failureReportFields(run->failures);
    QVariantMap invalid;
    // QVariantMap sorts by key, so the log record does not keep the order of the FieldMap.
    for (const auto &[key, value] : fields)
        invalid.insert(key, value);
    QVariantMap record{{QStringLiteral("invalid_hosts"), invalid}, {QStringLiteral("message"), QStringLiteral("All Domains failed")}};
    (void)sendRemoteLog(std::move(record));
    debugLog(QStringLiteral("No valid host, all heartbeat failed"));

    // The log record is sent in either case; only the callback depends on whether the run has
    // already announced an outcome.
    if (run->callbackDone || !run->options.onAllFailed)
        return;
    run->callbackDone = true;
    run->options.onAllFailed(groupFailures(run->failures));
}

}  // namespace

// Builds four parallel lists in which the same index describes the same failure, with null for a
// missing message or code. Without failures all four keys are still there, each with an empty
// list.
FieldMap failureReportFields(const QList<QJsonObject> &failures)
{
    FieldMap fields;
    fields.insert(QStringLiteral("hub_invalid"),
                  column(failures, [](const QJsonObject &f) { return textOrNull(f.value(QLatin1String("host"))); }));
    fields.insert(QStringLiteral("msg"), column(failures, messageOf));
    fields.insert(QStringLiteral("error_type"), column(failures, [](const QJsonObject &f) -> QJsonValue {
                      // A failure without an error map is a reply that did not say the host is healthy.
                      return f.value(QLatin1String("error")).isObject() ? QStringLiteral("ApiException")
                                                                         : QStringLiteral("InvalidReply");
                  }));
    fields.insert(QStringLiteral("error_code"), column(failures, errorCodeOf));
    return fields;
}

// Reduces the failures to one representative per error code, in the order the codes first appear.
// Failures without a message are left out, so the result can be empty even when there were
// failures.
QList<QJsonObject> groupFailures(const QList<QJsonObject> &failures)
{
    QStringList order;
    QHash<QString, QList<QJsonObject>> groups;
    for (const QJsonObject &failure : failures) {
        const QJsonValue message = messageOf(failure);
        if (!message.isString() || message.toString().isEmpty())
            continue;
        const QJsonValue code = errorCodeOf(failure);
        // errorCodeOf gives a text or null, so only failures without a code take this default, and
        // they share the group with any that carry "9500" themselves.
        const QString key = code.isString() ? code.toString() : QStringLiteral("9500");
        if (!groups.contains(key))
            order.append(key);
        groups[key].append(failure);
    }
    QList<QJsonObject> grouped;
    for (const QString &key : order) {
        const QList<QJsonObject> &members = groups[key];
        QJsonObject first = members.first();
        // The group size is added to the message unless the group holds every failure. With five
        // failures, three of them sharing a code and the message "Timeout", the text becomes
        // "Timeout3"; if all five share it, it stays "Timeout". The total includes failures
        // skipped above for lack of a message.
        if (members.size() != failures.size()) {
            QJsonObject error = errorOf(first);
            error.insert(QStringLiteral("message"), messageOf(first).toString() + QString::number(members.size()));
            first.insert(QStringLiteral("error"), error);
        }
        grouped.append(first);
    }
    return grouped;
}

QCoro::Task<> discoverHosts(DiscoveryOptions options)
{
    auto &hosts = HostRegistry::instance();
    const QDateTime now = QDateTime::currentDateTime();
    // With an interval of two minutes, a run begun at 10:00 turns away further calls until 10:02.
    // Such a call returns without running either callback.
    if (options.minInterval && hosts.lastDiscoveryAt().addMSecs(options.minInterval->count()) > now)
        co_return;
    // Stamped before the first suspension, so a second call with an interval is turned away even
    // while this run is still waiting for probes.
    hosts.setLastDiscoveryAt(now);

    auto run = std::make_shared<Run>();
    run->options = std::move(options);
    bool pageStepRan = false;

    for (int index = 0; index < 5; ++index) {
        const Step &step = kSteps[index];
        const std::optional<std::chrono::milliseconds> timeout =
            step.longLimit ? std::nullopt : std::optional(hosts.limits().step);
        const QStringList source = sourceOf(index);
        bool startedProbes = false;
        bool ranOut = false;
        std::vector<std::optional<ProbeResult>> results;

        std::vector<ProbeFuture> futures;
        if (index == 0) {
            futures = probeRunGroup(run, std::nullopt, true, timeout);
        } else if (source.isEmpty()) {
            // An empty source is skipped once a failure is on record. Until then the known hosts
            // are probed again in its place.
            if (!run->failures.isEmpty())
                continue;
            futures = probeRunGroup(run, std::nullopt, true, timeout);
        } else if (step.kind == SourceKind::Hosts) {
            // If a source lists a, b and c and a has already failed, only b and c are probed. If
            // none remain, the step starts no probe and the loop moves on.
            const QStringList candidates = without(source, run->failedHosts);
            if (candidates.isEmpty()) {
                ranOut = true;
            } else {
                for (const QString &host : candidates)
                    hosts.addKnownHost(host);
                futures = probeRunGroup(run, candidates, false, timeout);
            }
        } else {
            // The last step leaves out pages that the earlier page step has read. If that step had
            // no pages to read, pageStepRan is still false and the whole source is used.
            const QStringList pages = index == 4 && pageStepRan ? without(source, QSet<QString>(hosts.needlePages().begin(),
                                                                                                hosts.needlePages().end()))
                                                                : source;
            if (pages.isEmpty()) {
                ranOut = true;
            } else {
                pageStepRan = true;
                auto pageStep = std::make_shared<PageStep>();
                std::vector<QCoro::Task<>> fetches;
                // A QCoro task starts running when it is created, so this loop sets all the
                // fetches going and the next one only waits for them to end.
                for (const QString &page : pages)
                    fetches.push_back(probePage(run, pageStep, page, timeout));
                for (auto &fetch : fetches)
                    co_await std::move(fetch);
                startedProbes = pageStep->started > 0;
                ranOut = !startedProbes;
                results = std::move(pageStep->results);
            }
        }
        if (!futures.empty()) {
            startedProbes = true;
            results = co_await awaitAll(std::move(futures));
        }
        run->noteResults(results);

        // The flag may date from before this run. It must be withdrawn before the check below, or
        // the run would end in success on a base URL that has just failed.
        if (run->failedHosts.contains(hosts.baseUrl()))
            hosts.setHostConfirmed(false);
        if (hosts.hostConfirmed()) {
            // A run that confirmed a host always says so, even when no group chose one itself.
            run->hostFound();
            co_await reportAndAdopt(run);
            co_return;
        }
        // A step that neither had a source nor started a probe is not reported as a failed group.
        if (!source.isEmpty() || startedProbes || ranOut)
            reportGroupFailure(step.label, source);
    }
    finishAllFailed(run);
}

// Starts a discovery in the background at the configured interval, keeping a manual host in use if
// it is the current base URL.
void recheckHosts()
{
    auto &hosts = HostRegistry::instance();
    const std::optional<QString> manual = manualHost();
    bool ok = false;
    int minutes = RemoteConfig::instance().text(QStringLiteral("domain_check_period"), QStringLiteral("2")).trimmed().toInt(&ok);
    // Text that is not a whole number, such as "2.5", gives two minutes. "0" is accepted and lifts
    // the limit, since the last start plus zero is not later than now.
    if (!ok)
        minutes = 2;
    // Settled before the run starts, because discovery can change the base URL. The callback
    // captures this answer and, when it is true, puts the manual host back after a host was found.
    const bool kept = manual && *manual == hosts.baseUrl();
    DiscoveryOptions options;
    options.keepManualHost = kept;
    options.minInterval = std::chrono::minutes(minutes);
    options.onHostFound = [kept, manual] {
        if (!kept)
            return;
        auto &registry = HostRegistry::instance();
        registry.setBaseUrl(*manual);
        registry.noteTestHost();
    };
    (void)discoverHosts(std::move(options));
}

}  // namespace mirrow::app
