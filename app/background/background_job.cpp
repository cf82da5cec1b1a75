/*
 * Refreshes the configuration from a context without screens. A fetch event or the foreground
 * handler's repeat event leads to runBackgroundJob(), which starts the context's services, offers
 * the work to the UI context through a named port, and goes on alone only if the UI does not take
 * it. It then asks one host after another until one succeeds and tells the UI to reload. A push
 * message takes a shorter way: it marks its stored notification and starts a refresh without these
 * steps.
 */
#include "background_job.h"

#include <QDateTime>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include "api/hosts/host_registry.h"
#include "api/session/user_model.h"
#include "background_ports.h"
#include "core/analytics/analytics_service.h"
#include "config/config_refresh.h"
#include "core/config/config_schedule.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/identity/app_identity.h"
#include "core/identity/device_context.h"
#include "core/logs/app_log.h"
#include "core/logs/caught.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"

// Lets a port travel inside a QVariant, as the `sendPort` entry of the offer.
Q_DECLARE_METATYPE(std::shared_ptr<mirrow::app::BackgroundPort>)

namespace mirrow::app {
namespace {

// A UI context that does not answer the hand-over within this long is taken as absent.
constexpr auto kBackgroundReplyTimeout = std::chrono::seconds(3);
// The lifecycle states in which the UI context refreshes by itself.
const QStringList kHandOverStates{QStringLiteral("resumed"), QStringLiteral("inactive")};

// The job's reply port: delivers the first answer on the job's thread.
class ReplyPort final : public BackgroundPort {
public:
    explicit ReplyPort(QObject *receiver) : m_receiver(receiver) {}
    void send(const QVariantMap &message) override
    {
        // Queued even for a call from the same thread, so the waiting job does not resume inside
        // send().
        QMetaObject::invokeMethod(
            m_receiver, [reply = m_reply, message]() mutable { reply.resolve(message); }, Qt::QueuedConnection);
    }
    AsyncResult<QVariantMap> reply() const { return m_reply; }

private:
    QPointer<QObject> m_receiver;
    AsyncResult<QVariantMap> m_reply;
};

// The defaults describe a UI context that is absent or did not answer.
struct HandOver {
    bool handedOver = false;
    QString mode = QStringLiteral("headless");
};

// Offers the work to the UI context's port; without an answer in time the job works by itself.
QCoro::Task<HandOver> offerToUi(std::shared_ptr<BackgroundPort> uiPort)
{
    HandOver result;
    // The answer (or the time-out) is delivered to it and the job goes on inside that delivery, so it is
    // deleted later, never while it is handling it.
    auto *receiver = new QObject;
    const auto release = qScopeGuard([receiver] { receiver->deleteLater(); });
    auto replyPort = std::make_shared<ReplyPort>(receiver);
    AsyncResult<QVariantMap> reply = replyPort->reply();
    QTimer::singleShot(kBackgroundReplyTimeout, receiver, [reply]() mutable { reply.resolve(QVariantMap{{"timedOut", true}}); });
    uiPort->send({{QStringLiteral("sendPort"), QVariant::fromValue(std::shared_ptr<BackgroundPort>(replyPort))},
                  {QStringLiteral("loadConfig"), true},
                  {QStringLiteral("forceConfig"), false},
                  {QStringLiteral("reloadSharedPref"), false}});
    const QVariantMap answer = co_await reply;
    if (answer.contains(QStringLiteral("timedOut")))
        co_return result;
    const QVariant state = answer.value(QStringLiteral("state"));
    // Keeps what follows the last dot: "State.resumed" gives "resumed", and a text without a dot
    // stays whole. An answer without a state gives "N/A", which is no hand-over state, so the job
    // does the work itself.
    result.mode = state.isValid() ? state.toString().section(QLatin1Char('.'), -1) : QStringLiteral("N/A");
    const QVariant frequency = answer.value(QStringLiteral("scheduleFrequency"));
    bool isInteger = false;
    const int minutes = frequency.toInt(&isInteger);
    // The interval is taken over even when the work is not handed over.
    if (frequency.isValid() && isInteger)
        ConfigSchedule::instance().setConfigUpdateInterval(minutes);
    result.handedOver = kHandOverStates.contains(result.mode);
    co_return result;
}

std::shared_ptr<PreferencesStore> preferencesOf()
{
    auto &locator = ServiceLocator::instance();
    // Null while the store is not ready; the callers then go on without stored values.
    return locator.isReady<PreferencesStore>() ? locator.get<PreferencesStore>() : nullptr;
}

QCoro::Task<> settle(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        // One of the start-up waits failing leaves the job with what the others produced.
        logCaught(QStringLiteral("Waiting for a start-up step of the background job"));
    }
}

// settle() takes a Task<>, so this and the next function wrap other awaitables; the by-value
// parameter lives in the coroutine's frame.
QCoro::Task<> awaitEvent(AsyncEvent event) { co_await event; }

QCoro::Task<> awaitSession(AsyncResult<std::optional<User>> loaded) { co_await loaded; }

}  // namespace

std::optional<ForegroundTaskHandler> &foregroundTaskHandler()
{
    thread_local std::optional<ForegroundTaskHandler> handler;
    return handler;
}

QCoro::Task<> backgroundFetchHeadlessTask(BackgroundDependencies deps, BackgroundFetchTask task,
                                          std::function<void(const QString &)> finish)
{
    std::exception_ptr failure;
    if (task.timedOut) {
        debugLog(QStringLiteral("[BackgroundFetch] Headless task timed-out: ") + task.taskId);
    } else {
        debugLog(QStringLiteral("[BackgroundFetch] Headless event received."));
        try {
            co_await runBackgroundJob(deps, QStringLiteral("background"));
        } catch (...) {
            // Kept until `finish` has been called, which happens after a time-out, a success and a
            // failure alike.
            failure = std::current_exception();
        }
    }
    if (finish)
        finish(task.taskId);
    if (failure)
        std::rethrow_exception(failure);
}

void foregroundTaskCallback(BackgroundDependencies deps)
{
    ForegroundTaskHandler handler;
    handler.onStart = [] {};
    handler.onDestroy = [] {};
    // Each event starts a run that nobody awaits. `deps` is copied, but it holds references, so
    // their targets must outlive the handler.
    handler.onRepeatEvent = [deps] { detach(runBackgroundJob(deps, QStringLiteral("foreground"), false)); };
    foregroundTaskHandler() = std::move(handler);
}

QCoro::Task<> messagingBackgroundHandler(BackgroundDependencies deps, PushMessage message)
{
    if (!message.notification)
        co_return;
    co_await deps.notifications.disableStoredNotification(message.data.value(QStringLiteral("id")).toString());
    // The configuration copied into the parameter belongs to the detached coroutine, which can
    // outlive this handler; a capture would die with the lambda.
    auto refresh = [](ConfigRefresh config) -> QCoro::Task<> { co_await config.refresh(); };
    detach(refresh(deps.config));
}

// The result is in the order of trying, without empty or repeated hosts: base "a", admin "b" and
// saved "b", "", "c", "a" give a, b, c.
QStringList backgroundHostsToTry(const QString &baseUrl, const std::optional<QString> &adminHost,
                                 const QStringList &savedHosts)
{
    QStringList hosts;
    const auto add = [&](const QString &host) {
        if (!host.isEmpty() && !hosts.contains(host))
            hosts.append(host);
    };
    add(baseUrl);
    if (adminHost)
        add(*adminHost);
    for (const QString &host : savedHosts)
        add(host);
    return hosts;
}

QCoro::Task<> runBackgroundJob(BackgroundDependencies deps, QString source, bool setDefaultInterval)
{
    ConfigSchedule &schedule = ConfigSchedule::instance();
    schedule.setBackgroundMode(true);
    // An interval below 1 counts as unset. The foreground repeat event passes false and leaves the
    // value alone.
    if (setDefaultInterval && schedule.configUpdateInterval() < 1)
        schedule.setConfigUpdateInterval(kDefaultConfigIntervalMinutes);

    // Comes before the steps below, which look up what it registers, such as the preferences.
    co_await deps.context.startCoreServices();
    // A background job has no tunnel controller of its own.
    co_await setupDeviceContext(nullptr);

    UserModel users(deps.context.sessionDependencies());
    HostRegistry::instance().setSession(&users);
    const AsyncEvent localeReady = LocaleModel::instance().ready();
    // A QCoro task starts when it is created, so these four run side by side, also during the
    // offer to the UI, and are only collected further down.
    QCoro::Task<> hostLists = settle(loadSavedHostLists());
    QCoro::Task<> notifications = settle(deps.notifications.initNotifications());
    QCoro::Task<> session = settle(awaitSession(users.sessionLoaded()));
    QCoro::Task<> locale = settle(awaitEvent(localeReady));

    HandOver handOver;
    if (std::shared_ptr<BackgroundPort> uiPort = lookupPortByName(AppIdentity::backgroundPortName()))
        handOver = co_await offerToUi(uiPort);

    // Collected before the hand-over is acted on, so none of them is still running when the job
    // returns early.
    co_await std::move(hostLists);
    co_await std::move(notifications);
    co_await std::move(session);
    co_await std::move(locale);

    // A run handed to the UI is logged as well, hence before the return.
    co_await logBackgroundRun(source, handOver.mode);
    if (handOver.handedOver)
        co_return;

    std::shared_ptr<PreferencesStore> preferences = preferencesOf();
    const std::optional<QString> next = preferences ? preferences->prefsGetString(QStringLiteral("nextConfig")) : std::nullopt;
    const std::optional<QDateTime> nextTime = next ? parseNextConfig(*next) : std::nullopt;
    // A missing or unreadable time counts as due; only one still ahead ends the job.
    if (nextTime && *nextTime > QDateTime::currentDateTimeUtc())
        co_return;

    HostRegistry &registry = HostRegistry::instance();
    std::optional<QString> adminHost;
    if (preferences && (users.isAdmin() || users.retainedRoles().contains(QStringLiteral("admin"))))
        adminHost = preferences->prefsGetString(QStringLiteral("host"));
    const QStringList hosts = backgroundHostsToTry(registry.baseUrl(), adminHost, registry.savedHosts());
    // First letters of source and mode: "background" and "headless" give "bh", "foreground" and
    // "paused" give "fp".
    const QString state = source.left(1).toLower() + handOver.mode.left(1).toLower();

    bool refreshed = false;
    for (const QString &host : hosts) {
        RefreshConfigOptions options;
        options.host = host;
        options.state = state;
        options.storedOnFailure = false;
        options.awaitNotifications = true;
        const RefreshOutcome outcome = co_await deps.config.refresh(options);
        if (outcome.succeeded()) {
            refreshed = true;
            break;
        }
    }
    if (!refreshed) {
        // Host reacquisition needs a screen to report to; this context has none, so it ends here.
        debugLog(QStringLiteral("[BackgroundFetch] no host answered"));
        co_return;
    }
    // Looked up anew, because the UI context may have come or gone during the refresh. Without a
    // `sendPort` entry, no answer is expected.
    if (std::shared_ptr<BackgroundPort> uiPort = lookupPortByName(AppIdentity::backgroundPortName()))
        uiPort->send({{QStringLiteral("reloadSharedPref"), true}});
}

// Drops seconds and milliseconds: in "10:20:30.123" the dot is at 8, and the first 5 characters
// are "10:20". Without a dot, or with one before position 3, the text stays whole.
QString lastRunText(const QString &previous)
{
    const qsizetype dot = previous.indexOf(QLatin1Char('.'));
    return dot >= 3 ? previous.left(dot - 3) : previous;
}

QCoro::Task<> logBackgroundRun(QString source, QString mode)
{
    const QString lowered = source.toLower();
    const QString key = lowered + QStringLiteral("LastRun");
    std::shared_ptr<PreferencesStore> preferences = preferencesOf();
    // Read before the new time overwrites it under the same key.
    const QString previous = preferences ? preferences->prefsGetString(key).value_or(QString()) : QString();
    const QDateTime now = QDateTime::currentDateTime();
    if (preferences)
        co_await preferences->prefsSetString(key, now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));

    qint64 minutes = 0;
    if (!previous.isEmpty()) {
        QDateTime then = QDateTime::fromString(previous, Qt::ISODateWithMs);
        if (!then.isValid())
            then = QDateTime::fromString(previous, Qt::ISODate);
        // Whole minutes, cut off: 119 seconds give 1. A text that parses in neither form gives 0.
        minutes = then.isValid() ? then.secsTo(now) / 60 : 0;
    }
    const QString modePart = mode.isEmpty() ? QString() : QStringLiteral("- ") + mode;
    // `value` is 1 for a run with no earlier one on record, which is also the case without a
    // preferences store.
    const QVariantMap parameters{{QStringLiteral("value"), previous.isEmpty() ? 1 : 0},
                                 {QStringLiteral("type"), source + QLatin1Char(' ') + modePart},
                                 {QStringLiteral("duration"), minutes},
                                 {QStringLiteral("last_run"), lastRunText(previous)}};
    co_await logAnalyticsEvent(QStringLiteral("scheduled_process_run"), parameters);
    debugLog(QStringLiteral("[BackgroundFetch] Event ") + lowered + QStringLiteral(": ") + source + QLatin1Char(' ') +
             modePart);
}

}  // namespace mirrow::app
