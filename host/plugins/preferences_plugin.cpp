#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <optional>

#include <qcoro/qcorofuture.h>

#include "files/file_lock.h"
#include "files/private_files.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "plugins.h"

namespace mirrow::host {
namespace {

// The preferences live in one JSON object, each value with its kind:
// {"privacyPolicyAgreed": {"type": "bool", "value": true}, "routeModePopupCount": {"type": "int", "value": "3"}}.
// Integers are written as decimal texts so that every 64-bit value survives exactly.
struct KindName {
    int type;
    const char *name;
};
constexpr KindName kKinds[] = {
    {QMetaType::QString, "string"},
    {QMetaType::Bool, "bool"},
    {QMetaType::LongLong, "int"},
    {QMetaType::QStringList, "stringList"},
};

constexpr auto kLockWait = std::chrono::seconds(5);
const QString kFileName = QStringLiteral("preferences.json");

using ValueMap = QHash<QString, QVariant>;

QJsonObject encodeValue(const QVariant &value)
{
    QJsonObject entry;
    for (const auto &kind : kKinds)
        if (kind.type == value.typeId())
            entry.insert(QStringLiteral("type"), QLatin1String(kind.name));
    switch (value.typeId()) {
    case QMetaType::LongLong:
        entry.insert(QStringLiteral("value"), QString::number(value.toLongLong()));
        break;
    case QMetaType::QStringList:
        entry.insert(QStringLiteral("value"), QJsonArray::fromStringList(value.toStringList()));
        break;
    default:
        entry.insert(QStringLiteral("value"), QJsonValue::fromVariant(value));
    }
    return entry;
}

std::optional<QVariant> decodeValue(const QJsonValue &json)
{
    const QJsonObject entry = json.toObject();
    const QString type = entry.value(QStringLiteral("type")).toString();
    const QJsonValue value = entry.value(QStringLiteral("value"));
    if (type == QLatin1String("string") && value.isString())
        return value.toString();
    if (type == QLatin1String("bool") && value.isBool())
        return value.toBool();
    if (type == QLatin1String("int") && value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().toLongLong(&ok);
        if (ok)
            return QVariant::fromValue<qint64>(number);
    }
    if (type == QLatin1String("stringList") && value.isArray()) {
        QStringList texts;
        for (const QJsonValue &item : value.toArray())
            texts.append(item.toString());
        return texts;
    }
    return std::nullopt;
}

struct DiskState {
    bool ok = true;
    QString error;
    ValueMap values;
};

// A missing file is an empty store; an unreadable or damaged one is an error, and the file is left alone.
DiskState readValues(const QString &path)
{
    DiskState state;
    QFile file(path);
    if (!file.exists())
        return state;
    if (!file.open(QIODevice::ReadOnly))
        return {false, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()), {}};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return {false, QStringLiteral("%1 is not a preferences file").arg(path), {}};
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        if (const auto value = decodeValue(it.value()))
            state.values.insert(it.key(), *value);
    return state;
}

// Written to a temporary file and renamed over the old one: a process killed halfway leaves the old file.
bool writeValues(const QString &path, const ValueMap &values, QString *error)
{
    QJsonObject object;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        object.insert(it.key(), encodeValue(it.value()));
    return files::writeFileAtomically(path, QJsonDocument(object).toJson(QJsonDocument::Indented), error);
}

// One change not yet on disk.
struct Change {
    quint64 sequence = 0;
    QString key;
    std::optional<QVariant> value;  // none: removed
};

// True when the file holds the change already: the same value of the same kind, or no value for a removal.
bool holds(const ValueMap &values, const Change &change)
{
    const auto found = values.constFind(change.key);
    if (!change.value)
        return found == values.cend();
    return found != values.cend() && found->metaType() == change.value->metaType() && *found == *change.value;
}

void apply(ValueMap &values, const Change &change)
{
    if (change.value)
        values.insert(change.key, *change.value);
    else
        values.remove(change.key);
}

// The preferences in a JSON file. Reads come from memory; every change is merged into the file on a
// worker thread, one at a time and in order, under a lock file, so that another process's changes to
// other keys are kept. A change that cannot be stored is taken back in memory too, so what the app reads
// is what the file will give the next run. Safe to use from several threads.
class JsonFilePreferences final : public platform::Preferences {
public:
    explicit JsonFilePreferences(QString path) : m_path(std::move(path)) { m_worker.setMaxThreadCount(1); }

    QCoro::Task<> open() override
    {
        {
            QMutexLocker lock(&m_mutex);
            if (m_opened)
                co_return;
        }
        co_await load();
        QMutexLocker lock(&m_mutex);
        m_opened = true;
    }

    bool contains(const QString &key) const override
    {
        QMutexLocker lock(&m_mutex);
        return m_values.contains(key);
    }

    std::optional<QVariant> value(const QString &key) const override
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_values.constFind(key);
        return it == m_values.constEnd() ? std::nullopt : std::optional<QVariant>(*it);
    }

    QStringList keys() const override
    {
        QMutexLocker lock(&m_mutex);
        return m_values.keys();
    }

    QCoro::Task<bool> setValue(const QString &key, const QVariant &value) override
    {
        if (!isStorableKind(value))
            throw platform::PlatformError(QStringLiteral("preference %1: unsupported kind").arg(key));
        co_return co_await change(key, value);
    }

    QCoro::Task<bool> remove(const QString &key) override { return change(key, std::nullopt); }

    QCoro::Task<> reload() override { return load(); }

private:
    QCoro::Task<> load()
    {
        // The future is made in its own statement: GCC 12 destroys a lambda inside a co_await expression twice.
        const QString path = m_path;
        QFuture<DiskState> reading = QtConcurrent::run(&m_worker, [path] {
            tidyFolder(path);
            return readValues(path);
        });
        const DiskState state = co_await reading;
        if (!state.ok)
            throw platform::PlatformError(state.error);
        QMutexLocker lock(&m_mutex);
        // Changes issued after this read started are not in the file yet: keep them.
        m_stored = state.values;
        m_values = state.values;
        for (const Change &pending : m_pending)
            apply(m_values, pending);
    }

    QCoro::Task<bool> change(QString key, std::optional<QVariant> value)
    {
        Change pending{0, std::move(key), std::move(value)};
        {
            QMutexLocker lock(&m_mutex);
            pending.sequence = ++m_sequence;
            apply(m_values, pending);
            m_pending.append(pending);
        }
        QFuture<bool> writing = QtConcurrent::run(&m_worker, [this, pending] { return persist(pending); });
        co_return co_await writing;
    }

    // Runs on the worker: the folder made private and what killed writers left removed, under the lock so
    // no living writer's temporary is touched. A lock that stays taken is only a skipped clean-up.
    static void tidyFolder(const QString &path)
    {
        files::ensurePrivateFolder(QFileInfo(path).absolutePath());
        if (auto lock = files::FileLock::acquire(path + QStringLiteral(".lock"), std::chrono::milliseconds(0)))
            files::removeStaleTemporaries(path);
    }

    // Runs on the worker.
    bool persist(const Change &change)
    {
        QString error;
        std::optional<ValueMap> written;
        files::ensurePrivateFolder(QFileInfo(m_path).absolutePath());
        if (auto lock = files::FileLock::acquire(m_path + QStringLiteral(".lock"), kLockWait, &error)) {
            DiskState disk = readValues(m_path);
            if (!disk.ok)
                error = disk.error;
            // A value set again as it stands (the start resets some marks at every run) costs no write.
            const bool unchanged = disk.ok && holds(disk.values, change);
            apply(disk.values, change);
            if (disk.ok && (unchanged || writeValues(m_path, disk.values, &error)))
                written = std::move(disk.values);
        }
        QMutexLocker lock(&m_mutex);
        m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                       [&](const Change &c) { return c.sequence == change.sequence; }),
                        m_pending.end());
        if (written) {
            m_stored = std::move(*written);
            return true;
        }
        // The change never reached the file: what is visible goes back to the file's last known values and
        // the changes still on their way.
        qWarning().noquote() << "preferences: the change of" << change.key << "was not stored:" << error;
        m_values = m_stored;
        for (const Change &pending : m_pending)
            apply(m_values, pending);
        return false;
    }

    const QString m_path;
    mutable QMutex m_mutex;
    ValueMap m_values;
    ValueMap m_stored;  // the values last read from or written to the file
    QList<Change> m_pending;
    quint64 m_sequence = 0;
    bool m_opened = false;
    // Last: its destruction waits for the running file work, which uses the members above.
    QThreadPool m_worker;
};

}  // namespace

QString defaultPreferencesPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QLatin1Char('/') + kFileName;
}

std::shared_ptr<platform::Preferences> createFilePreferences(const QString &path)
{
    return std::make_shared<JsonFilePreferences>(path);
}

void registerSharedPreferences(engine::PluginRegistrar *)
{
    platform::registry().provide<platform::Preferences>(createFilePreferences(defaultPreferencesPath()));
}

}  // namespace mirrow::host
