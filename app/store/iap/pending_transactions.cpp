/*
 * Keeps a lasting count of how often each unfinished transaction was delivered, as one JSON object
 * in a single storage entry. Each change reads the whole record, alters it in memory and writes it
 * all back, so changes to one storage must run one after another or the later write drops the
 * earlier one. Exceptions from storage do not reach the callers: a failed read looks like an empty
 * record, and a failed write is ignored.
 */
#include "pending_transactions.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "core/secure/secure_store.h"

namespace mirrow::app {
namespace {

const QString kPendingTransactionsKey = QStringLiteral("pendingTransactions");

// Both arguments are references held across the awaits, so the caller must keep them alive until
// this finishes. The callers here await it at once on objects in their own coroutine frames.
QCoro::Task<> writeMap(const PendingTransactionStorage &storage, const PendingTransactionMap &map)
{
    if (map.isEmpty()) {
        co_await storage.write(std::nullopt);
        co_return;
    }
    QJsonObject json;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        QJsonObject values;
        // JSON numbers are doubles, which hold whole numbers exactly up to 2^53, far beyond a date
        // in milliseconds.
        for (auto value = it->cbegin(); value != it->cend(); ++value)
            values.insert(value.key(), double(value.value()));
        json.insert(it.key(), values);
    }
    co_await storage.write(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
}

}  // namespace

PendingTransactionStorage PendingTransactionStorage::secure()
{
    PendingTransactionStorage storage;
    storage.read = []() -> QCoro::Task<std::optional<QString>> { co_return co_await secureRead(kPendingTransactionsKey); };
    storage.write = [](std::optional<QString> text) -> QCoro::Task<> {
        co_await secureWrite(kPendingTransactionsKey, std::move(text));
    };
    return storage;
}

QCoro::Task<PendingTransactionMap> readPendingTransactions(PendingTransactionStorage storage)
{
    PendingTransactionMap map;
    std::optional<QString> text;
    try {
        text = co_await storage.read();
    } catch (...) {
        co_return map;
    }
    // Missing text and text that fails to parse both give a document that is not an object, so one
    // test covers them.
    const QJsonDocument document = text ? QJsonDocument::fromJson(text->toUtf8()) : QJsonDocument();
    if (!document.isObject())
        co_return map;
    const QJsonObject json = document.object();
    for (auto it = json.begin(); it != json.end(); ++it) {
        // One entry that is not an object discards the whole record, while a value that is not a
        // number is merely skipped within its entry.
        if (!it->isObject())
            co_return PendingTransactionMap();
        QHash<QString, qint64> values;
        const QJsonObject entry = it->toObject();
        for (auto value = entry.begin(); value != entry.end(); ++value)
            if (value->isDouble())
                values.insert(value.key(), qint64(value->toDouble()));
        map.insert(it.key(), values);
    }
    co_return map;
}

QCoro::Task<qint64> countTransactionDelivery(PendingTransactionStorage storage, QString key, QString transactionDate,
                                             qint64 nowMs)
{
    PendingTransactionMap map = co_await readPendingTransactions(storage);
    auto entry = map.find(key);
    if (entry == map.end()) {
        bool ok = false;
        // A date that is not a whole number, the empty string included, leaves ok false and nowMs
        // is stored instead.
        const qint64 date = transactionDate.trimmed().toLongLong(&ok);
        entry = map.insert(key, {{QStringLiteral("attempt"), 0}, {QStringLiteral("transactionDate"), ok ? date : nowMs}});
    }
    // A new entry goes from 0 to 1, the next delivery returns 2. An entry read without "attempt"
    // also counts from 0.
    const qint64 attempt = entry->value(QStringLiteral("attempt")) + 1;
    entry->insert(QStringLiteral("attempt"), attempt);
    try {
        co_await writeMap(storage, map);
    } catch (...) {
        // Storage errors are swallowed: the count still decides this delivery.
    }
    co_return attempt;
}

QCoro::Task<> removePendingTransaction(PendingTransactionStorage storage, QString key)
{
    PendingTransactionMap map = co_await readPendingTransactions(storage);
    // An unknown key ends here without a write.
    if (!map.remove(key))
        co_return;
    try {
        co_await writeMap(storage, map);
    } catch (...) {
    }
}

}  // namespace mirrow::app
