#pragma once

#include <QAbstractTableModel>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QHash>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>
#include <memory>

#include <qcoro/qcorotask.h>

class QProgressBar;

namespace mirrow::app {

class PageFrame;
class UserModel;

// The user's point activities as three columns: date, activity, points. Texts are worked out when a row
// is first drawn, so a long history costs nothing until it is scrolled to.
class PointsHistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { DateColumn, ActivityColumn, PointsColumn, ColumnCount };
    // The store-credit card an entry produced (empty without one) and the pill's text.
    enum Role { CardNumberRole = Qt::UserRole + 1, PillTextRole };

    explicit PointsHistoryModel(QObject *parent = nullptr);

    void setEntries(QList<QJsonObject> entries);
    const QList<QJsonObject> &entries() const { return m_entries; }
    bool anyCard() const { return m_anyCard; }
    // Forgets the worked-out texts (a language change).
    void retranslate();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Texts {
        QString date;
        QString activity;
        QString points;
        QString card;
        QString pill;
    };
    const Texts &textsOf(int row) const;

    QList<QJsonObject> m_entries;
    mutable QList<std::optional<Texts>> m_texts;
    bool m_anyCard = false;
};

// Draws a row's cells in bold on their first line and, for an entry that produced a store-credit card, the
// tappable pill under its activity.
class HistoryActivityDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Where the pill of the cell at `cell` is drawn; empty without a card.
    static QRect pillRect(const QRect &cell, const QModelIndex &index);
    // The text drawn in the cell at `cell`, lines broken by line feeds and cut with an ellipsis where the
    // room ends: an activity without a pill takes the lines its row has room for, any other cell one line.
    static QString shownText(const QRect &cell, const QModelIndex &index);

private:
    // A cell's text as shown at one width, its glyphs shaped once: the rows on screen are painted again at
    // each scroll step, and the history's activities and points repeat from row to row.
    struct CellText;
    struct CellKey {
        QString text;
        int width;
        // The lines the text may take; 0 for a pill's text.
        int lines;
        bool operator==(const CellKey &other) const = default;
        friend size_t qHash(const CellKey &key, size_t seed = 0) { return qHashMulti(seed, key.text, key.width, key.lines); }
    };
    // The kept text of `key` in `font`, fitted and shaped the first time it is asked for.
    std::shared_ptr<CellText> cellText(const CellKey &key, const QFont &font) const;

    mutable QHash<CellKey, std::shared_ptr<CellText>> m_cells;
};

// The points history page (route "shareHistory"): the list the user model holds, fetched once when the
// page opens signed in and once more when a guest signs in while it shows. Guests are asked to sign in in
// its place.
class PointsHistoryPage : public QWidget {
    Q_OBJECT
public:
    explicit PointsHistoryPage(QWidget *parent = nullptr);

    QTableView *table() const { return m_table; }
    PointsHistoryModel *model() const { return m_model; }
    QProgressBar *progress() const { return m_progress; }
    // Opens the gift poster of the row's card, as a tap on its pill does.
    void openCardOf(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attachStores();
    void lookAtAccount();
    void showHistory();
    QCoro::Task<> loadHistory();

    QPointer<UserModel> m_users;
    PageFrame *m_frame;
    QTableView *m_table;
    QProgressBar *m_progress;
    PointsHistoryModel *m_model;
    bool m_historyNeedsLoad = false;
    bool m_historyWasSignedIn = false;
};

}  // namespace mirrow::app
