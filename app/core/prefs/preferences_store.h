#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

// The app's typed key-value store for small persisted settings. A read of a key stored under another
// kind raises PreferenceKindError. Writes return whether the value was stored; most callers don't wait.
class PreferencesStore {
public:
    PreferencesStore();
    virtual ~PreferencesStore();

    bool prefsContainsKey(const QString &key) const;
    std::optional<QString> prefsGetString(const QString &key) const;
    std::optional<bool> prefsGetBool(const QString &key) const;
    std::optional<qint64> prefsGetInt(const QString &key) const;
    std::optional<QStringList> prefsGetStringList(const QString &key) const;
    QSet<QString> prefsGetKeys() const;

    QCoro::Task<bool> prefsSetString(const QString &key, const QString &value);
    QCoro::Task<bool> prefsSetBool(const QString &key, bool value);
    QCoro::Task<bool> prefsSetInt(const QString &key, qint64 value);
    QCoro::Task<bool> saveBookmarks(const QStringList &bookmarks);
    QCoro::Task<bool> removePreference(const QString &key);
    QCoro::Task<> reloadPreferences(bool skipPlatformReload = false);

private:
    QHash<QString, QVariant> m_values;
};

class PreferenceKindError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace mirrow::app
