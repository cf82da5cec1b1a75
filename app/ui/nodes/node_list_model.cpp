/*
 * Flattens the nested rows into one vector of entries and uses each entry's position as the
 * internal id of its index. `index` goes down through the child ids, `parent` goes up through the
 * parent id, and `rowAt` turns an id back into a row. Entries point into `m_rows`, so both are
 * replaced together, inside one model reset.
 */
#include "node_list_model.h"

namespace mirrow::app {

NodeListModel::NodeListModel(QObject *parent) : QAbstractItemModel(parent) {}

void NodeListModel::setRows(QList<NodeListRow> rows)
{
    beginResetModel();
    // The rows must be in their final place before entries are made, since each entry keeps a
    // pointer into this list.
    m_rows = std::move(rows);
    m_entries.clear();
    m_top.clear();
    addEntries(m_rows, -1, m_top);
    endResetModel();
}

// Two top rows A and B, with two children and one child, get ids A 0, B 1, A's children 2 and 3,
// B's child 4.
void NodeListModel::addEntries(const QList<NodeListRow> &rows, int parent, std::vector<int> &into)
{
    const size_t first = m_entries.size();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        into.push_back(int(m_entries.size()));
        m_entries.push_back({&rows[i], parent, int(i), {}});
    }
    // A level's entries are consecutive; their children follow after the whole level.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const int id = int(first + size_t(i));
        // Collected in a local vector because the recursion grows `m_entries`, which may move the
        // entry and its own child list.
        std::vector<int> children;
        addEntries(rows[i].children, id, children);
        m_entries[size_t(id)].children = std::move(children);
    }
}

const NodeListRow *NodeListModel::rowAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.internalId() >= m_entries.size())
        return nullptr;
    return m_entries[index.internalId()].row;
}

QModelIndex NodeListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    const std::vector<int> &level = parent.isValid() ? m_entries[parent.internalId()].children : m_top;
    if (size_t(row) >= level.size())
        return {};
    return createIndex(row, 0, quintptr(level[size_t(row)]));
}

QModelIndex NodeListModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const int parent = m_entries[child.internalId()].parent;
    if (parent < 0)
        return {};
    // Row and id must equal what `index` gives for the same entry, or the view would see two
    // different indexes for one row.
    return createIndex(m_entries[size_t(parent)].indexInParent, 0, quintptr(parent));
}

int NodeListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return int(parent.isValid() ? m_entries[parent.internalId()].children.size() : m_top.size());
}

int NodeListModel::columnCount(const QModelIndex &) const { return 1; }

QVariant NodeListModel::data(const QModelIndex &index, int role) const
{
    const NodeListRow *row = rowAt(index);
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row->title;
    case kRowRole:
        return QVariant::fromValue(static_cast<const void *>(row));
    default:
        return {};
    }
}

Qt::ItemFlags NodeListModel::flags(const QModelIndex &index) const
{
    const NodeListRow *row = rowAt(index);
    if (!row || row->kind == NodeRowKind::Divider)
        return Qt::NoItemFlags;
    // Enabled but not selectable: the chosen row is marked by `selected` in the row itself.
    return Qt::ItemIsEnabled;
}

}  // namespace mirrow::app
