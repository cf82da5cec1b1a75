#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QMargins>
#include <functional>

namespace mirrow::app {

// A scrolling column of rows of one height for lists of outside data of any length: only the rows in view,
// and a screenful on either side so a wheel turn finds them built, exist as widgets. A row's widget is made by
// the maker when it scrolls near, and deleted once it is far away, so a list of ten thousand items costs the
// widgets of a few screens and its scroll bar; the rows keep their own look, taps and accessible names.
class PooledRowsView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Builds the widget of the row at `index`; the view parents, places and sizes it.
    using RowMaker = std::function<QWidget *(int index)>;

    explicit PooledRowsView(QWidget *parent = nullptr);
    ~PooledRowsView() override;

    void setRowMaker(RowMaker maker);
    // Every row is `pixels` high, the rows `spacing` apart, inside `margins` of the viewport.
    void setRowHeight(int pixels);
    int rowHeight() const { return m_rowHeight; }
    void setSpacing(int pixels);
    void setRowMargins(const QMargins &margins);

    // Drops every row widget and shows `count` rows from the top.
    void reset(int count);
    int count() const { return m_count; }

    // The widget of the row at `index` while it is built (near the view), else null.
    QWidget *rowWidget(int index) const { return m_rows.value(index, nullptr); }
    // The rows built, in their order.
    QList<QWidget *> rowWidgets() const;
    // Where the row at `index` lies in the viewport at the current scroll.
    QRect rowRect(int index) const;
    // Scrolls so the row at `index` is wholly in view, and builds it.
    void scrollToRow(int index);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Range {
        int first;
        int last;
    };
    void updateScrollRange();
    // The rows within `screens` screens of the view (0: those in it).
    Range rangeAround(int screens) const;
    // Makes and places the row at `index` unless it stands; whether it was made.
    bool makeRow(int index);
    // Makes the rows in view, drops those far from it and places the rest.
    void layoutRows();
    void scheduleFill();
    // Makes a few of the rows around the view that are missing.
    void fillAround();
    int contentHeight() const;

    RowMaker m_maker;
    int m_count = 0;
    int m_rowHeight = 1;
    int m_spacing = 0;
    QMargins m_margins;
    QHash<int, QWidget *> m_rows;
    // Rows are being made or dropped: the focus moves that causes are not the keyboard's.
    bool m_laying = false;
    bool m_fillScheduled = false;
};

}  // namespace mirrow::app
