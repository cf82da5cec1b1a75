#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>
#include <functional>

namespace mirrow::app {

struct NodeListRow;

// Paints the rows of a node list (flag, title, an admin's diagnostics, the selection) in the skin's colours.
// Rows are painted, never made of widgets, so long lists scroll smoothly.
class NodeListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The flag picture of a region key at a height, in logical pixels.
    using FlagSource = std::function<QPixmap(const QString &region, int height)>;

    explicit NodeListDelegate(FlagSource flags, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The height a row takes.
    static int rowHeight(const NodeListRow &row);

private:
    FlagSource m_flags;
};

}  // namespace mirrow::app
