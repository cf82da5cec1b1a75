/*
 * Runs tunnel work on one worker thread, started by the first posted job, and keeps the state that
 * other threads may ask for. Calls go in as closures queued to the hub on that thread; status
 * changes come out through notifyStatusChange(), which joins the last remembered configuration
 * with the registered observers. m_mutex guards the thread, hub, observers, remembered
 * configurations and link states, and is released before observers are called or the worker is
 * waited for. Shutting down is final: work posted afterwards is dropped, along with any completion
 * it carries.
 */
#include <QCoreApplication>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include "tunnel_provider.h"
#include "tunnel_provider_extension.h"
#include "tunnel_provider_link.h"
#include "tunnel_provider_store.h"

namespace mirrow::host {

// Needs the application object, whose directory leads to the descriptor. When no descriptor can be
// read, extensionSocket keeps its default value and nothing is reported here.
TunnelProviderSettings TunnelProviderSettings::forHost() {
    TunnelProviderSettings settings;
    settings.dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString descriptor = TunnelExtensionDescriptor::bundledPath(QCoreApplication::applicationDirPath());
    if (auto found = TunnelExtensionDescriptor::read(descriptor))
        settings.extensionSocket = found->socketPath;
    return settings;
}

// The hub and the managers receive weak_from_this(), which is usable only while a shared_ptr owns
// the object.
std::shared_ptr<TunnelProviderSystem> TunnelProviderSystem::create(TunnelProviderSettings settings) {
    return std::shared_ptr<TunnelProviderSystem>(new TunnelProviderSystem(std::move(settings)));
}

namespace {
std::mutex g_sharedMutex;
std::shared_ptr<TunnelProviderSystem> g_shared;

void shutDownShared() {
    std::shared_ptr<TunnelProviderSystem> system;
    {
        std::lock_guard lock(g_sharedMutex);
        system = std::exchange(g_shared, nullptr);
    }
    // Stopping can block on the worker, so it happens after g_sharedMutex is released; a worker
    // callback that calls shared() would otherwise deadlock with it.
    if (system) system->shutdown();
}
}  // namespace

std::shared_ptr<TunnelProviderSystem> TunnelProviderSystem::shared() {
    std::lock_guard lock(g_sharedMutex);
    if (!g_shared) {
        g_shared = create(TunnelProviderSettings::forHost());
        // The worker's sockets must go while the application still exists.
        if (QCoreApplication::instance()) qAddPostRoutine(shutDownShared);
    }
    return g_shared;
}

TunnelProviderSystem::TunnelProviderSystem(TunnelProviderSettings settings)
    : m_settings(std::move(settings)) {}

TunnelProviderSystem::~TunnelProviderSystem() {
    shutdown();
}

QString TunnelProviderSystem::configurationFile() const {
    return tunnelstore::filePath(m_settings.dataFolder);
}

void TunnelProviderSystem::loadAllFromPreferences(LoadCompletion completion) {
    post([completion = std::move(completion)](tunnelprovider::Hub &hub) { hub.load(completion); });
}

// The new configuration is not entered in m_stored, so notifyStatusChange() ignores its identifier
// until remember() has been given it.
std::shared_ptr<TunnelProviderManager> TunnelProviderSystem::makeManager() {
    TunnelProviderConfiguration configuration;
    configuration.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return std::make_shared<TunnelProviderManager>(weak_from_this(), configuration);
}

TunnelProviderSystem::ObserverToken TunnelProviderSystem::addStatusObserver(QObject *queue,
                                                                            StatusObserver observer) {
    std::lock_guard lock(m_mutex);
    const ObserverToken token = m_nextToken++;
    // The null queue is recorded as its own flag because a QPointer also turns null when its
    // object is destroyed; without the flag, an observer whose queue has died would be called on
    // the worker.
    m_observers.insert(token, Observer{QPointer<QObject>(queue), queue == nullptr, std::move(observer),
                                       std::make_shared<std::atomic<bool>>(true)});
    return token;
}

void TunnelProviderSystem::removeStatusObserver(ObserverToken token) {
    std::lock_guard lock(m_mutex);
    // Notifications already queued share this flag, so clearing it also silences those not yet
    // delivered.
    if (const auto found = m_observers.constFind(token); found != m_observers.constEnd())
        found->active->store(false);
    m_observers.remove(token);
}

void TunnelProviderSystem::post(std::function<void(tunnelprovider::Hub &)> work) {
    // Held until the work is queued, so that shutdown() cannot take the hub away between the check
    // and the call.
    std::lock_guard lock(m_mutex);
    if (m_shutDown) return;
    if (!m_thread) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("tunnel-provider"));
        m_hub = new tunnelprovider::Hub(weak_from_this(), m_settings);
        m_hub->moveToThread(m_thread);
        m_thread->start();
    }
    QMetaObject::invokeMethod(
        m_hub, [hub = m_hub, work = std::move(work)] { work(*hub); }, Qt::QueuedConnection);
}

void TunnelProviderSystem::shutdown() {
    QThread *thread = nullptr;
    tunnelprovider::Hub *hub = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (m_shutDown) return;
        m_shutDown = true;
        for (const Observer &observer : std::as_const(m_observers)) observer.active->store(false);
        m_observers.clear();
        thread = std::exchange(m_thread, nullptr);
        hub = std::exchange(m_hub, nullptr);
    }
    // The lock is free from here on: work still queued may call remember() or ensureLinkState(),
    // and waiting with the lock held would deadlock.
    if (!thread) return;
    if (QThread::currentThread() == thread) {
        // The last owner let go inside one of the worker's own callbacks: the worker cannot wait for itself,
        // so it finishes once that callback returns.
        hub->deleteLater();
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->quit();
        return;
    }
    // This lands behind the work posted earlier, which therefore runs first, and destroys the hub
    // on its own thread. The thread must then have finished before its object is deleted.
    QMetaObject::invokeMethod(
        hub, [hub] { delete hub; }, Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
    delete thread;
}

// Gives null for an unknown identifier and adds no entry, unlike ensureLinkState().
std::shared_ptr<tunnelprovider::LinkState> TunnelProviderSystem::linkState(const QString &identifier) const {
    std::lock_guard lock(m_mutex);
    return m_states.value(identifier);
}

std::shared_ptr<tunnelprovider::LinkState> TunnelProviderSystem::ensureLinkState(const QString &identifier) {
    std::lock_guard lock(m_mutex);
    auto &state = m_states[identifier];
    if (!state) state = std::make_shared<tunnelprovider::LinkState>();
    return state;
}

void TunnelProviderSystem::remember(const TunnelProviderConfiguration &configuration) {
    std::lock_guard lock(m_mutex);
    m_stored.insert(configuration.identifier, configuration);
}

void TunnelProviderSystem::notifyStatusChange(const QString &identifier) {
    TunnelProviderConfiguration configuration;
    QList<Observer> observers;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_stored.constFind(identifier);
        if (found == m_stored.constEnd()) return;
        configuration = *found;
        observers = m_observers.values();
    }
    // Each notification carries its own copy of the configuration, so observers on other threads share
    // nothing.
    auto connection = std::make_shared<TunnelProviderManager>(weak_from_this(), configuration)->connection();
    // The loop uses the copy taken under the lock, so a callback may add or remove observers
    // without deadlocking.
    for (const Observer &observer : observers) {
        if (observer.onWorker) {
            observer.callback(connection);
        } else if (QObject *queue = observer.queue.data()) {
            QMetaObject::invokeMethod(
                queue,
                [callback = observer.callback, active = observer.active, connection] {
                    if (active->load()) callback(connection);
                },
                Qt::QueuedConnection);
        }
    }
}

}  // namespace mirrow::host
