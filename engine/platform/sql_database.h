#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <qcoro/qcorotask.h>

namespace mirrow::platform {

// One open database. Values travel only as bound parameters ("?" in the statement), never inside the
// statement's text. Statements run in a worker, one at a time per database, in the order they were asked
// for. Failures raise `PlatformError`.
class SqlConnection {
public:
    virtual ~SqlConnection() = default;
    // Runs a statement that returns no rows; the number of rows it changed.
    virtual QCoro::Task<int> execute(QString statement, QVariantList parameters = {}) = 0;
    // Runs a query; each row maps column names to values.
    virtual QCoro::Task<QList<QVariantMap>> query(QString statement, QVariantList parameters = {}) = 0;
};

// An embedded SQL database engine.
class SqlDatabase {
public:
    static constexpr const char *kKind = "sql_database";
    virtual ~SqlDatabase() = default;
    // Opens (creating it when missing) the database `name`: a plain file name in the app's data folder, or
    // an absolute path. Raises `PlatformError` for any other name or when the file cannot be opened.
    virtual QCoro::Task<std::shared_ptr<SqlConnection>> open(QString name) = 0;
};

}  // namespace mirrow::platform
