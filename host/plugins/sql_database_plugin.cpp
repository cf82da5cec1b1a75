/*
 * Gives the platform layer an SQL database backed by SQLite. Opening a name yields a connection
 * whose execute and query both go through submit, which queues run on the single worker and awaits
 * the Outcome. SQLite errors travel back as text in the result and become a PlatformError only
 * after the await. The native connection is shared by reference count between the connection
 * object and its queued jobs, and closes when the last of them lets go.
 */
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <sqlite3.h>

#include "files/private_files.h"
#include "platform/platform_error.h"
#include "platform/platform_registry.h"
#include "platform/sql_database.h"
#include "plugins.h"

namespace mirrow::host {
namespace {

namespace mp = ::mirrow::platform;

// One worker for every database: statements run one at a time, in the order they were asked for, and
// never on the UI thread.
QThreadPool &sqlWorker()
{
    // Created on first use and never deleted, so no static destructor has to wait for it at exit.
    // The expiry of -1 keeps the thread from ending when idle.
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(1);
        created->setExpiryTimeout(-1);
        return created;
    }();
    return *pool;
}

// What a statement gave, carried back from the worker; failures are raised on the caller's side.
struct Outcome {
    // Empty means success; submit throws on anything else, so the other fields are read only after
    // a statement that worked.
    QString error;
    int changed = 0;
    QList<QVariantMap> rows;
};

// Sole owner of a native connection. Copying is deleted because two owners would close the same
// pointer twice; share it through shared_ptr instead. A null pointer is allowed, since
// sqlite3_close_v2 ignores it.
class Handle {
public:
    explicit Handle(sqlite3 *db) : m_db(db) {}
    ~Handle() { sqlite3_close_v2(m_db); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    sqlite3 *get() const { return m_db; }

private:
    sqlite3 *m_db;
};

QString lastError(sqlite3 *db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// Binds one value by its QVariant type; index counts from 1, as SQLite does. Booleans and integers
// are stored as 64-bit integers, so true becomes 1. Types not listed, dates for example, go in as
// the text that toString gives.
bool bind(sqlite3_stmt *statement, int index, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(statement, index) == SQLITE_OK;
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong()) == SQLITE_OK;
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(statement, index, value.toDouble()) == SQLITE_OK;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite take its own copy at once. It is needed because bytes dies
        // on return, before the statement is stepped; the text case below relies on the same.
        return sqlite3_bind_blob64(statement, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                                   SQLITE_TRANSIENT) == SQLITE_OK;
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        return sqlite3_bind_text64(statement, index, text.constData(), static_cast<sqlite3_uint64>(text.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
    }
    }
}

// Chooses the type by what this row holds, not by the column's declaration, so one column can give
// different types in different rows. NULL becomes an invalid QVariant, which bind turns back into
// NULL.
QVariant column(sqlite3_stmt *statement, int index)
{
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER: return QVariant::fromValue<qlonglong>(sqlite3_column_int64(statement, index));
    case SQLITE_FLOAT: return sqlite3_column_double(statement, index);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, index)),
                                 sqlite3_column_bytes(statement, index));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, index)),
                          sqlite3_column_bytes(statement, index));
    default: return {};
    }
}

// Runs one statement from prepare to finish on the worker thread. It reports failures in
// Outcome::error and returns at the first one.
Outcome run(const std::shared_ptr<Handle> &handle, const QString &text, const QVariantList &parameters)
{
    Outcome outcome;
    sqlite3 *db = handle->get();
    const QByteArray utf8 = text.toUtf8();
    sqlite3_stmt *raw = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &raw, &tail) != SQLITE_OK) {
        outcome.error = lastError(db);
        return outcome;
    }
    // Finalizes the statement on every return path below. Text that is empty or just a comment
    // prepares without error but leaves raw null, hence the check that follows.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> statement(raw, sqlite3_finalize);
    if (!statement) {
        outcome.error = QStringLiteral("empty statement");
        return outcome;
    }
    // One statement per call, so a value can never end one statement and start another.
    if (tail && !QByteArray(tail).trimmed().isEmpty()) {
        // The tail is what SQLite left unparsed: "SELECT 1; " leaves a blank and passes, "SELECT
        // 1; SELECT 2" is refused before anything has run.
        outcome.error = QStringLiteral("only one statement may be run at a time");
        return outcome;
    }
    // SQLite treats an unbound parameter as NULL, so a short list would otherwise run silently
    // with missing values.
    if (sqlite3_bind_parameter_count(raw) != parameters.size()) {
        outcome.error = QStringLiteral("the statement takes %1 parameters, %2 given")
                            .arg(sqlite3_bind_parameter_count(raw))
                            .arg(parameters.size());
        return outcome;
    }
    for (int i = 0; i < parameters.size(); ++i)
        if (!bind(raw, i + 1, parameters[i])) {
            outcome.error = lastError(db);
            return outcome;
        }
    const int columns = sqlite3_column_count(raw);
    for (;;) {
        const int step = sqlite3_step(raw);
        if (step == SQLITE_DONE)
            break;
        if (step != SQLITE_ROW) {
            // Rows already gathered are dropped, so a failure midway never looks like a shorter
            // result.
            outcome.error = lastError(db);
            outcome.rows.clear();
            return outcome;
        }
        // Keyed by column name, so of two columns with the same name the later one wins; give them
        // aliases in the statement to keep both.
        QVariantMap row;
        for (int c = 0; c < columns; ++c)
            row.insert(QString::fromUtf8(sqlite3_column_name(raw, c)), column(raw, c));
        outcome.rows.append(row);
    }
    outcome.changed = sqlite3_changes(db);
    return outcome;
}

class SqliteConnection final : public mp::SqlConnection {
public:
    explicit SqliteConnection(std::shared_ptr<Handle> handle) : m_handle(std::move(handle)) {}

    QCoro::Task<int> execute(QString statement, QVariantList parameters) override
    {
        const Outcome outcome = co_await submit(std::move(statement), std::move(parameters));
        co_return outcome.changed;
    }

    QCoro::Task<QList<QVariantMap>> query(QString statement, QVariantList parameters) override
    {
        Outcome outcome = co_await submit(std::move(statement), std::move(parameters));
        co_return std::move(outcome.rows);
    }

private:
    // The job holds its own copies of the handle, text and parameters. The database therefore
    // stays open for a queued statement even if the connection object is gone by the time it runs.
    QCoro::Task<Outcome> submit(QString statement, QVariantList parameters)
    {
        // The future is named: GCC 12 destroys temporaries of a co_await expression twice.
        auto future = QtConcurrent::run(&sqlWorker(), [handle = m_handle, statement, parameters] {
            return run(handle, statement, parameters);
        });
        Outcome outcome = co_await std::move(future);
        if (!outcome.error.isEmpty())
            throw mp::PlatformError(QStringLiteral("SQL error: %1").arg(outcome.error));
        co_return outcome;
    }

    std::shared_ptr<Handle> m_handle;
};

class SqliteDatabase final : public mp::SqlDatabase {
public:
    explicit SqliteDatabase(QString folder) : m_folder(std::move(folder)) {}

    QCoro::Task<std::shared_ptr<mp::SqlConnection>> open(QString name) override
    {
        const QString path = resolve(name);
        // SQLite creates a missing file but not a missing folder.
        QDir().mkpath(QFileInfo(path).absolutePath());
        struct Opened {
            std::shared_ptr<Handle> handle;
            QString error;
        };
        // True only for files directly in the folder: with /data/app, the name notes.db counts,
        // while /data/app/old/notes.db and /tmp/notes.db do not.
        const bool ownFolder = !m_folder.isEmpty() && QFileInfo(path).absolutePath() == QDir::cleanPath(m_folder);
        auto future = QtConcurrent::run(&sqlWorker(), [path, ownFolder] {
            sqlite3 *db = nullptr;
            const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
            const int code = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
            // A database in the app's own folder is the user's data: owner-only, like every file there.
            if (code == SQLITE_OK && ownFolder)
                files::makePrivate(path);
            Opened result;
            // Wrapped even on failure, because SQLite usually hands back a connection then too,
            // and it must be closed. That connection also carries the error message; it is null
            // only when memory ran out.
            result.handle = std::make_shared<Handle>(db);
            if (code != SQLITE_OK)
                result.error = db ? lastError(db) : QStringLiteral("out of memory");
            return result;
        });
        Opened opened = co_await std::move(future);
        if (!opened.error.isEmpty())
            throw mp::PlatformError(QStringLiteral("cannot open the database %1: %2").arg(name, opened.error));
        co_return std::make_shared<SqliteConnection>(std::move(opened.handle));
    }

private:
    // Maps a name to a path. Absolute paths are accepted as given, apart from cleaning; a relative
    // name must be a single component, so "a/b.db" throws.
    QString resolve(const QString &name) const
    {
        if (QDir::isAbsolutePath(name))
            return QDir::cleanPath(name);
        // A bare file name stays in the app's own folder.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
            name == QLatin1String("..") || m_folder.isEmpty())
            throw mp::PlatformError(QStringLiteral("not a database name: %1").arg(name));
        return QDir(m_folder).filePath(name);
    }

    QString m_folder;
};

}  // namespace

std::shared_ptr<::mirrow::platform::SqlDatabase> makeSqlDatabase(const QString &folder)
{
    return std::make_shared<SqliteDatabase>(folder);
}

// Bare names land in the app data folder. Should Qt find no such location the folder is empty, and
// then resolve accepts absolute paths only.
void registerSqlDatabase(engine::PluginRegistrar *)
{
    ::mirrow::platform::registry().provide<::mirrow::platform::SqlDatabase>(
        makeSqlDatabase(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
}

}  // namespace mirrow::host
