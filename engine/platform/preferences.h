#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform_error.h"

namespace mirrow::platform {

// The platform's key-value preferences. Each value keeps its kind: a QString, a bool, a qint64 or a
// QStringList, read back as the same kind. One store serves the whole process; `reload` picks up what
// another process wrote meanwhile.
class Preferences {
public:
    static constexpr const char *kKind = "shared_preferences";
    virtual ~Preferences() = default;

    // Loads the stored values the first time; raises PlatformError when the store cannot be used.
    virtual QCoro::Task<> open() = 0;

    virtual bool contains(const QString &key) const = 0;
    // The value with its kind; none when the key holds nothing.
    virtual std::optional<QVariant> value(const QString &key) const = 0;
    virtual QStringList keys() const = 0;

    // True when the change reached the disk. The in-memory value changes at once; a change that could not be
    // stored is taken back, so the old value stays visible.
    virtual QCoro::Task<bool> setValue(const QString &key, const QVariant &value) = 0;
    virtual QCoro::Task<bool> remove(const QString &key) = 0;
    // Reads the values from disk again.
    virtual QCoro::Task<> reload() = 0;

    // The kinds a value may have.
    static bool isStorableKind(const QVariant &value)
    {
        const int type = value.typeId();
        return type == QMetaType::QString || type == QMetaType::Bool || type == QMetaType::LongLong ||
               type == QMetaType::QStringList;
    }
};

// Keeps the values in memory, for unit tests. `failOpen` makes `open` raise; `failWrites` makes writes
// report false and leave the old value, as on a full disk.
class InMemoryPreferences final : public Preferences {
public:
    QHash<QString, QVariant> values;
    bool failOpen = false;
    bool failWrites = false;
    int reloads = 0;

    QCoro::Task<> open() override
    {
        if (failOpen)
            throw PlatformError(QStringLiteral("preferences unavailable"));
        co_return;
    }
    bool contains(const QString &key) const override { return values.contains(key); }
    std::optional<QVariant> value(const QString &key) const override
    {
        auto it = values.constFind(key);
        return it == values.constEnd() ? std::nullopt : std::optional<QVariant>(*it);
    }
    QStringList keys() const override { return values.keys(); }
    QCoro::Task<bool> setValue(const QString &key, const QVariant &value) override
    {
        if (!isStorableKind(value))
            throw PlatformError(QStringLiteral("preference %1: unsupported kind").arg(key));
        if (failWrites)
            co_return false;
        values.insert(key, value);
        co_return true;
    }
    QCoro::Task<bool> remove(const QString &key) override
    {
        if (failWrites)
            co_return false;
        values.remove(key);
        co_return true;
    }
    QCoro::Task<> reload() override
    {
        ++reloads;
        co_return;
    }
};

}  // namespace mirrow::platform
