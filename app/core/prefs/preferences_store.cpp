/*
 * Reads and writes typed preferences over one of two backings, chosen by whether the constructor
 * got a platform store. With one, calls go straight to it and nothing is kept here. Without one,
 * values live in an in-memory map, and each change writes the whole map as one JSON text to secure
 * storage, from which reloadPreferences fills it again. Getters return nothing for an absent key
 * and throw when the value has another type, while failed platform writes are logged and reported
 * as false.
 */
#include "preferences_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "core/logs/app_log.h"
#include "core/logs/caught.h"
#include "core/secure/secure_store.h"

namespace mirrow::app {
namespace {

const QString kCopyKey = QStringLiteral("SharedPreferences");
const QString kBookmarksKey = QStringLiteral("bookmarks");

[[noreturn]] void wrongKind(const QString &key, const char *asked)
{
    throw PreferenceKindError(QStringLiteral("preference %1 does not hold a %2").arg(key, QLatin1String(asked)).toStdString());
}

// Restores the types that the getters check for. JSON has a single number type, so a whole number
// such as 3 comes back as qint64 and 2.5 stays a double.
QVariant fromJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // The limit lies just under the largest qint64 (about 9.22e18), so the cast below cannot
        // overflow. toInteger returns an integer that was parsed as such exactly, where going
        // through the double would lose digits above 2^53; the cast is merely its default.
        if (std::trunc(number) == number && std::abs(number) < 9.2e18)
            return QVariant::fromValue<qint64>(value.toInteger(qint64(number)));
        return number;
    }
    case QJsonValue::Array: {
        QVariantList items;
        for (const QJsonValue &item : value.toArray())
            items.append(fromJson(item));
        // Element types are not recorded for the list as a whole; prefsGetStringList turns it into
        // a QStringList when asked.
        return items;
    }
    case QJsonValue::Object:
        return value.toObject().toVariantMap();
    // A JSON null becomes an invalid variant: the key counts as present, yet the typed getters
    // reject it.
    default:
        return {};
    }
}

QJsonValue toJson(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QStringList:
        return QJsonArray::fromStringList(value.toStringList());
    case QMetaType::LongLong:
        return QJsonValue(value.toLongLong());
    default:
        return QJsonValue::fromVariant(value);
    }
}

}  // namespace

PreferencesStore::PreferencesStore(std::shared_ptr<platform::Preferences> platformStore,
                                   std::shared_ptr<SecureStore> copyStorage)
    : m_platform(std::move(platformStore)), m_copyStorage(std::move(copyStorage))
{
}

PreferencesStore::~PreferencesStore() = default;

// Returns a copy of the value, so callers may change the map while they hold it.
std::optional<QVariant> PreferencesStore::stored(const QString &key) const
{
    if (m_platform)
        return m_platform->value(key);
    auto it = m_fallback.constFind(key);
    return it == m_fallback.constEnd() ? std::nullopt : std::optional<QVariant>(*it);
}

bool PreferencesStore::prefsContainsKey(const QString &key) const
{
    return m_platform ? m_platform->contains(key) : m_fallback.contains(key);
}

// Absent and wrongly typed are kept apart: the first gives nullopt, the second throws
// PreferenceKindError. The other getters follow the same rule.
std::optional<QString> PreferencesStore::prefsGetString(const QString &key) const
{
    const auto value = stored(key);
    if (!value)
        return std::nullopt;
    if (value->typeId() != QMetaType::QString)
        wrongKind(key, "text");
    return value->toString();
}

std::optional<bool> PreferencesStore::prefsGetBool(const QString &key) const
{
    const auto value = stored(key);
    if (!value)
        return std::nullopt;
    if (value->typeId() != QMetaType::Bool)
        wrongKind(key, "bool");
    return value->toBool();
}

std::optional<qint64> PreferencesStore::prefsGetInt(const QString &key) const
{
    const auto value = stored(key);
    if (!value)
        return std::nullopt;
    const int type = value->typeId();
    // Both integer widths are accepted and widened to 64 bits; a double is refused, even a whole
    // one.
    if (type != QMetaType::LongLong && type != QMetaType::Int)
        wrongKind(key, "integer");
    return value->toLongLong();
}

std::optional<QStringList> PreferencesStore::prefsGetStringList(const QString &key) const
{
    const auto value = stored(key);
    if (!value)
        return std::nullopt;
    if (value->typeId() == QMetaType::QStringList)
        return value->toStringList();
    // A list decoded from the secure copy does not know its elements are texts: type it once.
    if (!m_platform && value->typeId() == QMetaType::QVariantList) {
        // One element that is not a text rejects the whole list, and the map is left as it was.
        QStringList texts;
        for (const QVariant &item : value->toList()) {
            if (item.typeId() != QMetaType::QString)
                wrongKind(key, "list of texts");
            texts.append(item.toString());
        }
        // Replaces the untyped list, so the next read takes the short path above. The content is
        // the same, so the secure copy need not be written.
        m_fallback.insert(key, texts);
        return texts;
    }
    wrongKind(key, "list of texts");
}

QSet<QString> PreferencesStore::prefsGetKeys() const
{
    if (m_platform) {
        // Held in a local because both iterators must come from the same list.
        const QStringList keys = m_platform->keys();
        return QSet<QString>(keys.begin(), keys.end());
    }
    return QSet<QString>(m_fallback.keyBegin(), m_fallback.keyEnd());
}

QCoro::Task<bool> PreferencesStore::prefsSetString(const QString &key, const QString &value)
{
    // Not a coroutine itself: setValue takes its own copies, so the references need not outlive
    // this call.
    return setValue(key, value);
}

QCoro::Task<bool> PreferencesStore::prefsSetBool(const QString &key, bool value) { return setValue(key, value); }

QCoro::Task<bool> PreferencesStore::prefsSetInt(const QString &key, qint64 value)
{
    // The explicit qint64 gives the variant the type that prefsGetInt looks for.
    return setValue(key, QVariant::fromValue<qint64>(value));
}

QCoro::Task<bool> PreferencesStore::saveBookmarks(const QStringList &bookmarks)
{
    return setValue(kBookmarksKey, QVariant(bookmarks));
}

QCoro::Task<bool> PreferencesStore::setValue(QString key, QVariant value)
{
    if (!m_platform)
        co_return co_await setFallbackValue(std::move(key), std::move(value));
    // A local owner keeps the platform store alive while the write is suspended, even if this
    // object goes away meanwhile.
    auto platformStore = m_platform;
    // Carries the reason out of the handlers, because co_await is not allowed inside a catch block
    // and the log write has to be awaited. It is set on each path that reaches the log.
    std::optional<QString> failure;
    try {
        if (co_await platformStore->setValue(key, value))
            co_return true;
        failure = QStringLiteral("not stored");
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        logCaught(QStringLiteral("Writing a preference"));
        failure = QStringLiteral("unknown failure");
    }
    // The store keeps the old value visible; the caller hears of the failure, and the log keeps it.
    co_await logToFile(QStringLiteral("Preference %1 was not saved: %2").arg(key, *failure));
    co_return false;
}

QCoro::Task<bool> PreferencesStore::removePreference(const QString &key)
{
    if (!m_platform) {
        // Gone from memory at once; the result tells how the write of the copy went. Removing an
        // absent key still writes the copy.
        m_fallback.remove(key);
        return persistPreferencesCopy();
    }
    // Captures nothing and takes its data as parameters: a coroutine's parameters live in its
    // frame, whereas captures would vanish with the lambda when this method returns.
    auto removeFromPlatform = [](std::shared_ptr<platform::Preferences> platformStore, QString name) -> QCoro::Task<bool> {
        try {
            if (co_await platformStore->remove(name))
                co_return true;
        } catch (...) {
            logCaught(QStringLiteral("Removing a preference"));
        }
        co_await logToFile(QStringLiteral("Preference %1 was not removed").arg(name));
        co_return false;
    };
    return removeFromPlatform(m_platform, key);
}

QCoro::Task<bool> PreferencesStore::setFallbackValue(QString key, QVariant value)
{
    // The new value is visible to the getters before the copy is written, and stays so if that
    // write fails.
    m_fallback.insert(key, value);
    co_return co_await persistPreferencesCopy();
}

// Not a coroutine, so the JSON is built during the call and later changes to the map cannot slip
// into this write.
QCoro::Task<bool> PreferencesStore::persistPreferencesCopy()
{
    // The copy holds the whole map as it stands now; the last write issued carries every change.
    QJsonObject object;
    for (auto it = m_fallback.constBegin(); it != m_fallback.constEnd(); ++it)
        object.insert(it.key(), toJson(it.value()));
    const QString json = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return secureWrite(kCopyKey, json, 5, copyStorage());
}

std::shared_ptr<SecureStore> PreferencesStore::copyStorage()
{
    // Created on first use, so a store that works over the platform's preferences does not create
    // one here.
    if (!m_copyStorage)
        m_copyStorage = SecureStore::withPlatformDefaults();
    return m_copyStorage;
}

QCoro::Task<> PreferencesStore::reloadPreferences(bool skipPlatformReload)
{
    try {
        if (m_platform) {
            // Shares ownership across the wait, as in setValue. Getters ask the platform store
            // directly, so there is nothing to copy into the map afterwards.
            auto platformStore = m_platform;
            if (!skipPlatformReload)
                co_await platformStore->reload();
            co_return;
        }
        // The skip flag has no effect on this path: the secure copy is read either way.
        const auto copy = co_await secureReadJson(kCopyKey, copyStorage());
        if (!copy || !copy->isObject())
            co_return;
        // Cleared after the read has succeeded, so a missing or malformed copy leaves the current
        // values in place. From here the copy wins: values that exist in memory alone are dropped.
        m_fallback.clear();
        const QJsonObject object = copy->toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            m_fallback.insert(it.key(), fromJson(it.value()));
    } catch (...) {
        // The store keeps what it had.
        logCaught(QStringLiteral("Reloading the preferences"));
    }
}

}  // namespace mirrow::app
