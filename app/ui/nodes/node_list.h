#pragma once

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QModelIndex;
class QTreeView;

class QLabel;

namespace mirrow::app {

class NodeListModel;
class NodesStore;
class UserModel;
struct NodeListRow;

// The regions of one node type, grouped by country, as one tab of the nodes page. A tap on a region (or, for
// an admin, on one node) starts the region test that chooses the node. Rebuilt whenever the node store,
// the account store or the language changes.
class NodeList : public QWidget {
    Q_OBJECT
public:
    NodeList(QString type, NodesStore *store, UserModel *users, QWidget *parent = nullptr);
    ~NodeList() override;

    const QString &type() const { return m_type; }
    QTreeView *view() const { return m_view; }
    NodeListModel *model() const { return m_model; }
    // Reads the stores again and lays the rows out anew.
    void rebuild();
    // What a tap on the row at `index` does.
    void activate(const QModelIndex &index);

private:
    QPixmap flagFor(const QString &region, int height);
    void restoreExpansion(const QModelIndex &parent);
    void writeMaskedNames(const QHash<QString, QString> &names);

    QString m_type;
    QPointer<NodesStore> m_store;
    QPointer<UserModel> m_users;
    QTreeView *m_view = nullptr;
    // Says why the tab is empty when the service offers no node of its kind.
    QLabel *m_empty = nullptr;
    NodeListModel *m_model = nullptr;
    // Groups the user opened or closed, by group key; the rest follow the selection.
    QHash<QString, bool> m_toggled;
    QHash<QString, QPixmap> m_flags;
};

}  // namespace mirrow::app
