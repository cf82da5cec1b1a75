#include "secure_store.h"

#include <QJsonDocument>

#include "core/service_locator.h"

namespace mirrow::app {

// Kept in memory only, until the encrypted platform storage takes its place.
SecureStore::SecureStore(QString serviceName) : m_serviceName(std::move(serviceName)) {}
SecureStore::~SecureStore() = default;

QCoro::Task<bool> SecureStore::write(const QString &key, const std::optional<QString> &value)
{
    if (value)
        m_values.insert(key, *value);
    else
        m_values.remove(key);
    co_return true;
}

QCoro::Task<std::optional<QString>> SecureStore::read(const QString &key)
{
    auto it = m_values.find(key);
    if (it == m_values.end())
        co_return std::nullopt;
    co_return QString(*it);  // a copy: QCoro 0.8 moves from a returned lvalue
}

QString secureServiceName(const QString &app) { return app + QStringLiteral("_app_config_service"); }

QCoro::Task<bool> secureWrite(const QString &key, const std::optional<QString> &value)
{
    auto store = ServiceLocator::instance().get<SecureStore>();
    co_return co_await store->write(key, value);
}

QCoro::Task<std::optional<QString>> secureRead(const QString &key)
{
    auto store = ServiceLocator::instance().get<SecureStore>();
    co_return co_await store->read(key);
}

QCoro::Task<std::optional<QJsonValue>> secureReadJson(const QString &key)
{
    auto text = co_await secureRead(key);
    if (!text)
        co_return std::nullopt;
    QJsonParseError error;
    auto document = QJsonDocument::fromJson(("[" + *text + "]").toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        co_return std::nullopt;
    co_return document.array().at(0);
}

}  // namespace mirrow::app
