/*
 * Holds the pairs in a list and finds a key by linear search, so a lookup costs time in proportion
 * to the size.
 */
#include "field_map.h"

namespace mirrow::app {

FieldMap::FieldMap(std::initializer_list<Entry> entries)
{
    // Going through insert keeps keys unique: the list a=1, b=2, a=3 ends as a=3, b=2.
    for (const auto &entry : entries)
        insert(entry.first, entry.second);
}

qsizetype FieldMap::indexOf(const QString &key) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].first == key)
            return i;
    return -1;
}

void FieldMap::insert(const QString &key, const QVariant &value)
{
    const qsizetype index = indexOf(key);
    if (index >= 0)
        m_entries[index].second = value;
    else
        m_entries.append({key, value});
}

QVariant FieldMap::value(const QString &key, const QVariant &fallback) const
{
    const qsizetype index = indexOf(key);
    return index >= 0 ? m_entries[index].second : fallback;
}

bool FieldMap::remove(const QString &key)
{
    const qsizetype index = indexOf(key);
    if (index < 0)
        return false;
    // Later entries move up one place and keep their relative order.
    m_entries.removeAt(index);
    return true;
}

QStringList FieldMap::keys() const
{
    QStringList out;
    out.reserve(m_entries.size());
    for (const auto &entry : m_entries)
        out.append(entry.first);
    return out;
}

}  // namespace mirrow::app
