#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "platform/preferences.h"

namespace mirrow::app {

class SecureStore;

// The app's typed key-value store for small persisted settings (texts, bools, integers, lists of texts).
// It is a thin layer over the platform's preferences; where the platform has none, the values live in
// a map that is mirrored, as one JSON object, into secure storage under "SharedPreferences". Callers
// never see which of the two is in use. A read of a key stored under another kind raises
// PreferenceKindError. Writes return whether the value was stored; most callers don't wait.
class PreferencesStore {
public:
    // `platformStore` null: the fallback map. `copyStorage` is where the map's copy lives; null takes an
    // instance with the platform's default options, which does not depend on the app id (itself a
    // preference), so the copy is found again by the first load of the next start.
    explicit PreferencesStore(std::shared_ptr<platform::Preferences> platformStore = nullptr,
                              std::shared_ptr<SecureStore> copyStorage = nullptr);
    virtual ~PreferencesStore();

    bool usesPlatformStore() const { return m_platform != nullptr; }

    bool prefsContainsKey(const QString &key) const;
    std::optional<QString> prefsGetString(const QString &key) const;
    std::optional<bool> prefsGetBool(const QString &key) const;
    std::optional<qint64> prefsGetInt(const QString &key) const;
    // A copy: changing it changes nothing stored.
    std::optional<QStringList> prefsGetStringList(const QString &key) const;
    QSet<QString> prefsGetKeys() const;

    QCoro::Task<bool> prefsSetString(const QString &key, const QString &value);
    QCoro::Task<bool> prefsSetBool(const QString &key, bool value);
    QCoro::Task<bool> prefsSetInt(const QString &key, qint64 value);
    // The only list setter: the user's bookmarks under "bookmarks".
    QCoro::Task<bool> saveBookmarks(const QStringList &bookmarks);
    QCoro::Task<bool> removePreference(const QString &key);
    // Reads the values again: the platform store from disk (unless `skipPlatformReload`), the fallback
    // map from its secure copy. Failures are swallowed; the store keeps what it had.
    QCoro::Task<> reloadPreferences(bool skipPlatformReload = false);

private:
    std::optional<QVariant> stored(const QString &key) const;
    QCoro::Task<bool> setValue(QString key, QVariant value);
    QCoro::Task<bool> setFallbackValue(QString key, QVariant value);
    QCoro::Task<bool> persistPreferencesCopy();
    std::shared_ptr<SecureStore> copyStorage();

    std::shared_ptr<platform::Preferences> m_platform;
    // Mutable: a list read converts an untyped list in place.
    mutable QHash<QString, QVariant> m_fallback;
    std::shared_ptr<SecureStore> m_copyStorage;
};

class PreferenceKindError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace mirrow::app
