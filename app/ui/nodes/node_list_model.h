#pragma once

#include <QAbstractItemModel>
#include <vector>

#include "node_list_rows.h"

namespace mirrow::app {

// The rows of a node list as a tree for a view: groups hold their regions or nodes. The row itself is at
// `kRowRole` (a pointer valid until the next `setRows`).
class NodeListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int kRowRole = Qt::UserRole + 1;

    explicit NodeListModel(QObject *parent = nullptr);

    void setRows(QList<NodeListRow> rows);
    const QList<NodeListRow> &rows() const { return m_rows; }
    // The row behind an index; null for an invalid one.
    const NodeListRow *rowAt(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // One entry per row of the tree, parents before children; ids are positions in `m_entries`.
    struct Entry {
        const NodeListRow *row = nullptr;
        int parent = -1;
        int indexInParent = 0;
        std::vector<int> children;
    };
    void addEntries(const QList<NodeListRow> &rows, int parent, std::vector<int> &into);

    QList<NodeListRow> m_rows;
    std::vector<Entry> m_entries;
    std::vector<int> m_top;
};

}  // namespace mirrow::app
