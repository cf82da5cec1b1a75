#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

// The secure record "pendingTransactions": per transaction key (product id followed by purchase id) its
// "attempt" (deliveries while unfinished) and "transactionDate" (milliseconds since the epoch).
using PendingTransactionMap = QHash<QString, QHash<QString, qint64>>;

// Reads and writes the record's text; the running app passes secure storage, tests a memory.
struct PendingTransactionStorage {
    std::function<QCoro::Task<std::optional<QString>>()> read;
    // None deletes the record.
    std::function<QCoro::Task<>(std::optional<QString> text)> write;

    // The secure storage key "pendingTransactions".
    static PendingTransactionStorage secure();
};

// The record; an empty map when it is missing, not a JSON object, or anything fails.
QCoro::Task<PendingTransactionMap> readPendingTransactions(PendingTransactionStorage storage);
// Counts one more delivery of `key` (adding it with attempt 0 and `transactionDate`, else `nowMs`, when new)
// and writes the record back; the attempt count after this delivery.
QCoro::Task<qint64> countTransactionDelivery(PendingTransactionStorage storage, QString key,
                                             QString transactionDate, qint64 nowMs);
// Removes `key`; an empty record deletes the storage key instead of leaving "{}".
QCoro::Task<> removePendingTransaction(PendingTransactionStorage storage, QString key);

}  // namespace mirrow::app
