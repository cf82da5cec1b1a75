#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

class PreferencesStore;

// The preference keys that survive the clean-up at every start; every other key is removed.
const QStringList &keptPreferenceKeys();
// Removes `key` unless it is kept.
QCoro::Task<> dropUnlistedPreference(std::shared_ptr<PreferencesStore> preferences, QString key);
// Every preference key outside the keep list, removed.
QCoro::Task<> pruneUnkeptPreferences(std::shared_ptr<PreferencesStore> preferences);

// A pending purchase entry (a map of integers) is stale without "transactionDate" (milliseconds since
// the epoch) or when that lies more than three days before `now`.
bool isStalePendingTransaction(const QHash<QString, qint64> &entry, const QDateTime &now);
// Drops the stale entries of the secure "pendingTransactions"; deletes the key when none remain. A failed
// read or a value that is not a map leaves it as it is.
QCoro::Task<> prunePendingTransactions(QDateTime now = QDateTime::currentDateTimeUtc());

// Deletes the leftover settings file "<app id>.json" in `folder`, with retries; failures are ignored.
QCoro::Task<> deleteAppSettingsFile(QString folder);
// The same in the support folder, else in the platform's documents folder.
QCoro::Task<> deleteLeftoverSettingsFile();

}  // namespace mirrow::app
