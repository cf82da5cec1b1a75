#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace mirrow::app {

// The test URL that answered fastest through each node ("ip|hive|port"), kept as {"host", "duration" in ms}:
// the next verification through the node tries it first, within its duration plus a margin.
class ProbeRecords {
public:
    static constexpr qint64 kDefaultBudgetMs = 2000;
    static constexpr qint64 kMarginMs = 1000;

    const QHash<QString, QVariantMap> &all() const { return m_records; }
    std::optional<QVariantMap> of(const QString &nodeKey) const;
    void remember(const QString &nodeKey, const QVariantMap &record) { m_records.insert(nodeKey, record); }
    // The quick check's budget for a kept record: its duration (2 s when it has none) and the margin.
    static qint64 budgetMs(const QVariantMap &record);
    // Keeps the fastest of the kept record and `results`. Empty results and ones whose duration is no whole
    // number are skipped; a result as slow as the kept record does not replace it.
    void keepFastest(const QString &nodeKey, const QList<QVariantMap> &results);

    // A whole number of milliseconds from a reply value (integer, integral double or digits), else none.
    static std::optional<qint64> integerDuration(const QVariant &value);

private:
    QHash<QString, QVariantMap> m_records;
};

}  // namespace mirrow::app
