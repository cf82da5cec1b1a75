/*
 * Appends analytics calls to a local JSON-lines file and registers that client, along with a core
 * whose set-up only checks its options. Events are merged with the stored default parameters and
 * user id, while the other calls write their own record; both paths end in one function that
 * stamps, writes and flushes a line. One mutex covers the file, the defaults and the user id. The
 * file is opened on the first write, and failures reach the caller as PlatformError through the
 * returned task.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include "files/private_files.h"
#include "platform/analytics.h"
#include "platform/platform_error.h"
#include "platform/platform_registry.h"
#include "plugins.h"

namespace mirrow::host {
namespace {

const QString kEventFileName = QStringLiteral("analytics_events.jsonl");
// Past this size the file is moved aside (one older file is kept) so it never grows without bound.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

// Names the analytics back-end records by itself; an app event may not take them.
bool isReservedEventName(const QString &name)
{
    // These match whole names and are case-sensitive, while the pattern below matches beginnings:
    // "error" and "ga_x" are refused, "errors" passes.
    static const QSet<QString> kReserved = {
        QStringLiteral("app_remove"),   QStringLiteral("app_update"),      QStringLiteral("error"),
        QStringLiteral("first_open"),   QStringLiteral("os_update"),       QStringLiteral("session_start"),
        QStringLiteral("user_engagement"),
    };
    static const QRegularExpression kReservedPrefix(QStringLiteral("^(ga_|google_|firebase_)"));
    return kReserved.contains(name) || kReservedPrefix.match(name).hasMatch();
}

void checkEventName(const QString &name)
{
    static const QRegularExpression kValid(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,39}$"));
    if (!kValid.match(name).hasMatch())
        throw platform::PlatformError(QStringLiteral("invalid analytics event name: %1").arg(name));
    if (isReservedEventName(name))
        throw platform::PlatformError(QStringLiteral("reserved analytics event name: %1").arg(name));
}

// An absent value becomes JSON null, so the key still appears in the record.
QJsonValue optionalText(const std::optional<QString> &text) { return text ? QJsonValue(*text) : QJsonValue(); }

// Records the analytics calls as JSON lines, one object per call with its time and kind; events carry the
// default parameters and the user id as they stood at the time.
class EventFileAnalytics final : public platform::AnalyticsClient {
public:
    explicit EventFileAnalytics(QString filePath) : m_path(std::move(filePath)) {}

    QCoro::Task<> logEvent(QString name, QVariantMap parameters) override
    {
        // Only names chosen by the caller are checked; the built-in events below go straight to
        // writeEvent. The mutex is not taken here because writeEvent takes it and QMutex is not
        // recursive.
        checkEventName(name);
        writeEvent(name, parameters);
        co_return;
    }

    QCoro::Task<> setUserId(std::optional<QString> id) override
    {
        QMutexLocker lock(&m_mutex);
        // Kept for later events; nullopt clears it, and they then carry a null user_id.
        m_userId = id;
        writeLine({{"type", "user_id"}, {"value", optionalText(id)}});
        co_return;
    }

    QCoro::Task<> setUserProperty(QString name, std::optional<QString> value) override
    {
        QMutexLocker lock(&m_mutex);
        writeLine({{"type", "user_property"}, {"name", name}, {"value", optionalText(value)}});
        co_return;
    }

    QCoro::Task<> setDefaultEventParameters(QVariantMap parameters) override
    {
        QMutexLocker lock(&m_mutex);
        // Adds to the stored defaults or replaces single keys; defaults set earlier under other
        // keys stay. The record lists only what this call passed.
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
            m_defaults.insert(it.key(), it.value());
        writeLine({{"type", "default_parameters"}, {"parameters", QJsonObject::fromVariantMap(parameters)}});
        co_return;
    }

    QCoro::Task<> logBeginCheckout(double value, QString currency, QVariantList items,
                                   std::optional<QString> coupon) override
    {
        QVariantMap parameters{{"value", value}, {"currency", currency}, {"items", items}};
        // Without a coupon the key is still set, to an invalid QVariant that turns into JSON null
        // and also hides a default parameter of that name.
        parameters.insert("coupon", coupon ? QVariant(*coupon) : QVariant());
        writeEvent(QStringLiteral("begin_checkout"), parameters);
        co_return;
    }

    QCoro::Task<> logScreenView(QString screenName) override
    {
        writeEvent(QStringLiteral("screen_view"), {{"screen_name", screenName}});
        co_return;
    }

private:
    void writeEvent(const QString &name, const QVariantMap &parameters)
    {
        QMutexLocker lock(&m_mutex);
        QVariantMap all = m_defaults;
        // The event's own values go in last and win: defaults {a: 1, b: 2} with parameters {b: 3}
        // give {a: 1, b: 3}.
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
            all.insert(it.key(), it.value());
        writeLine({{"type", "event"},
                   {"name", name},
                   {"parameters", QJsonObject::fromVariantMap(all)},
                   {"user_id", optionalText(m_userId)}});
    }

    // Called with the mutex held.
    void writeLine(QJsonObject line)
    {
        line.insert("at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        if (!ensureOpen())
            throw platform::PlatformError(QStringLiteral("analytics event file unavailable"));
        // Compact JSON escapes line breaks inside strings, so the newline added here is the only
        // one in a record.
        const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
        // Flushing each record brings a write error, such as a full disk, to the call that caused
        // it instead of leaving it in QFile's buffer.
        if (m_file.write(bytes) != bytes.size() || !m_file.flush())
            throw platform::PlatformError(QStringLiteral("analytics event not written: %1").arg(m_file.errorString()));
    }

    bool ensureOpen()
    {
        // The size is tested before the write, so the last record may carry the file past the
        // limit. A file of 4194303 bytes takes one more; the next call then moves it aside.
        if (m_file.isOpen() && m_file.size() < kMaxFileBytes)
            return true;
        if (m_file.isOpen()) {
            m_file.close();
            const QString older = m_path + QStringLiteral(".1");
            // QFile::rename does not overwrite, so the previous older file has to go first.
            QFile::remove(older);
            QFile::rename(m_path, older);
        }
        if (m_path.isEmpty())
            return false;
        // The events carry the user's and the device's ids: for this user's eyes only.
        files::ensurePrivateFolder(QFileInfo(m_path).absolutePath());
        // Append mode keeps the records of earlier runs.
        m_file.setFileName(m_path);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append, files::kPrivateFilePermissions))
            return false;
        // The permissions passed to open() count only when it creates the file; this covers one
        // that already existed.
        files::makePrivate(m_file);
        return true;
    }

    QMutex m_mutex;
    QString m_path;
    QFile m_file;
    QVariantMap m_defaults;
    std::optional<QString> m_userId;
};

// The service needs no set-up on this platform; options without an app id are refused as the real one would.
class LocalAnalyticsCore final : public platform::AnalyticsCore {
public:
    QCoro::Task<> initialize(platform::AnalyticsOptions options) override
    {
        if (options.appId.isEmpty() || options.bundleId.isEmpty())
            throw platform::PlatformError(QStringLiteral("analytics options lack an app id"));
        co_return;
    }
};

}  // namespace

std::shared_ptr<platform::AnalyticsClient> makeEventFileAnalytics(const QString &filePath)
{
    return std::make_shared<EventFileAnalytics>(filePath);
}

QString analyticsEventFilePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // With no writable location the path is empty; registration still succeeds, but ensureOpen
    // then returns false and each recording call fails.
    return folder.isEmpty() ? QString() : QDir(folder).filePath(kEventFileName);
}

void registerAnalytics(engine::PluginRegistrar *)
{
    platform::registry().provide<platform::AnalyticsClient>(makeEventFileAnalytics(analyticsEventFilePath()));
}

void registerAnalyticsCore(engine::PluginRegistrar *)
{
    platform::registry().provide<platform::AnalyticsCore>(std::make_shared<LocalAnalyticsCore>());
}

}  // namespace mirrow::host
