#include "preferences_store.h"

namespace mirrow::app {
namespace {

template <typename T>
std::optional<T> typed(const QHash<QString, QVariant> &values, const QString &key, QMetaType::Type type)
{
    auto it = values.find(key);
    if (it == values.end())
        return std::nullopt;
    if (it->typeId() != type)
        throw PreferenceKindError(QStringLiteral("preference %1 holds another kind").arg(key).toStdString());
    return it->value<T>();
}

}  // namespace

// Kept in memory only, until the persisted store takes its place.
PreferencesStore::PreferencesStore() = default;
PreferencesStore::~PreferencesStore() = default;

bool PreferencesStore::prefsContainsKey(const QString &key) const { return m_values.contains(key); }

std::optional<QString> PreferencesStore::prefsGetString(const QString &key) const
{
    return typed<QString>(m_values, key, QMetaType::QString);
}

std::optional<bool> PreferencesStore::prefsGetBool(const QString &key) const
{
    return typed<bool>(m_values, key, QMetaType::Bool);
}

std::optional<qint64> PreferencesStore::prefsGetInt(const QString &key) const
{
    return typed<qint64>(m_values, key, QMetaType::LongLong);
}

std::optional<QStringList> PreferencesStore::prefsGetStringList(const QString &key) const
{
    return typed<QStringList>(m_values, key, QMetaType::QStringList);
}

QSet<QString> PreferencesStore::prefsGetKeys() const
{
    return QSet<QString>(m_values.keyBegin(), m_values.keyEnd());
}

QCoro::Task<bool> PreferencesStore::prefsSetString(const QString &key, const QString &value)
{
    m_values.insert(key, value);
    co_return true;
}

QCoro::Task<bool> PreferencesStore::prefsSetBool(const QString &key, bool value)
{
    m_values.insert(key, value);
    co_return true;
}

QCoro::Task<bool> PreferencesStore::prefsSetInt(const QString &key, qint64 value)
{
    m_values.insert(key, QVariant::fromValue<qint64>(value));
    co_return true;
}

QCoro::Task<bool> PreferencesStore::saveBookmarks(const QStringList &bookmarks)
{
    m_values.insert(QStringLiteral("bookmarks"), bookmarks);
    co_return true;
}

QCoro::Task<bool> PreferencesStore::removePreference(const QString &key)
{
    m_values.remove(key);
    co_return true;
}

QCoro::Task<> PreferencesStore::reloadPreferences(bool) { co_return; }

}  // namespace mirrow::app
