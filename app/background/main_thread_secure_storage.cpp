#include "main_thread_secure_storage.h"

#include <QCoreApplication>
#include <QObject>
#include <QScopeGuard>
#include <QThread>
#include <functional>

#include "async/async_result.h"
#include "core/guarded_scope.h"

namespace mirrow::app {
namespace {

// Runs `operation` on the main thread and gives its outcome back on the calling thread, delivered to
// `receiver`, an object of the calling thread that stays until the outcome is in. The caller goes on inside
// that delivery, so the receiver is deleted later, never while it is still handling it.
template <typename T>
QCoro::Task<T> onMainThread(std::function<QCoro::Task<T>()> operation)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        co_return co_await operation();
    auto *receiver = new QObject;
    const auto release = qScopeGuard([receiver] { receiver->deleteLater(); });
    AsyncResult<T> outcome;
    QMetaObject::invokeMethod(
        app,
        [operation = std::move(operation), outcome, target = receiver]() mutable {
            auto run = [](std::function<QCoro::Task<T>()> op, AsyncResult<T> result, QObject *back) -> QCoro::Task<> {
                std::optional<T> value;
                std::exception_ptr error;
                try {
                    value.emplace(co_await op());
                } catch (...) {
                    error = std::current_exception();
                }
                QMetaObject::invokeMethod(
                    back,
                    [result, value = std::move(value), error]() mutable {
                        if (error)
                            result.fail(error);
                        else
                            result.resolve(std::move(*value));
                    },
                    Qt::QueuedConnection);
            };
            detach(run(std::move(operation), std::move(outcome), target));
        },
        Qt::QueuedConnection);
    co_return co_await outcome;
}

}  // namespace

MainThreadSecureStorage::MainThreadSecureStorage(std::shared_ptr<platform::SecureStorage> storage)
    : m_storage(std::move(storage))
{
}

// Each operation is built as a named value before the co_await: GCC 12 destroys a temporary in a co_await
// expression twice.

QCoro::Task<std::optional<QString>> MainThreadSecureStorage::read(const QString &key,
                                                                   const platform::SecureStorageOptions &options)
{
    std::function<QCoro::Task<std::optional<QString>>()> operation = [storage = m_storage, key, options] {
        return storage->read(key, options);
    };
    co_return co_await onMainThread<std::optional<QString>>(std::move(operation));
}

QCoro::Task<> MainThreadSecureStorage::write(const QString &key, const QString &value,
                                             const platform::SecureStorageOptions &options)
{
    std::function<QCoro::Task<bool>()> operation = [storage = m_storage, key, value, options]() -> QCoro::Task<bool> {
        co_await storage->write(key, value, options);
        co_return true;
    };
    co_await onMainThread<bool>(std::move(operation));
}

QCoro::Task<> MainThreadSecureStorage::remove(const QString &key, const platform::SecureStorageOptions &options)
{
    std::function<QCoro::Task<bool>()> operation = [storage = m_storage, key, options]() -> QCoro::Task<bool> {
        co_await storage->remove(key, options);
        co_return true;
    };
    co_await onMainThread<bool>(std::move(operation));
}

QCoro::Task<bool> MainThreadSecureStorage::isSystemSecretStore()
{
    std::function<QCoro::Task<bool>()> operation = [storage = m_storage] { return storage->isSystemSecretStore(); };
    co_return co_await onMainThread<bool>(std::move(operation));
}

}  // namespace mirrow::app
