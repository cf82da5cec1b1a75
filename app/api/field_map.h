#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <utility>

namespace mirrow::app {

// Request fields in the order they were added. Adding a key that is already there replaces its value in
// place, so a field keeps the position of its first addition. The service reads bodies in this order and
// signs nested maps in theirs, so the order is part of the wire format.
class FieldMap {
public:
    using Entry = std::pair<QString, QVariant>;

    FieldMap() = default;
    FieldMap(std::initializer_list<Entry> entries);

    void insert(const QString &key, const QVariant &value);
    bool contains(const QString &key) const { return indexOf(key) >= 0; }
    QVariant value(const QString &key, const QVariant &fallback = {}) const;
    bool remove(const QString &key);

    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QList<Entry> &entries() const { return m_entries; }
    QList<Entry>::const_iterator begin() const { return m_entries.cbegin(); }
    QList<Entry>::const_iterator end() const { return m_entries.cend(); }
    QStringList keys() const;

    bool operator==(const FieldMap &other) const { return m_entries == other.m_entries; }

private:
    qsizetype indexOf(const QString &key) const;

    QList<Entry> m_entries;
};

}  // namespace mirrow::app

Q_DECLARE_METATYPE(mirrow::app::FieldMap)
