#include "pooled_rows_view.h"

#include <QApplication>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace mirrow::app {
namespace {

// One wheel notch moves three steps: 60 px, as the app's other scrolled pages do.
constexpr int kScrollStep = 20;  // px
// Rows kept built above and below the view, in screens: a wheel turn or a page step lands on rows already made.
constexpr int kScreensAround = 1;
// Rows made in one turn of the event loop while the screens around the view fill: a few milliseconds' work.
constexpr int kRowsPerTurn = 3;

}  // namespace

PooledRowsView::PooledRowsView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(kScrollStep);
    // The keyboard walks the rows as a scroll area's: a row that takes the focus scrolls into view, which
    // builds the rows past it for the next step.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!now || m_laying)
            return;
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
            if (it.value() == now || it.value()->isAncestorOf(now)) {
                scrollToRow(it.key());
                return;
            }
    });
}

PooledRowsView::~PooledRowsView() = default;

void PooledRowsView::setRowMaker(RowMaker maker) { m_maker = std::move(maker); }

void PooledRowsView::setRowHeight(int pixels)
{
    m_rowHeight = std::max(1, pixels);
    updateScrollRange();
    layoutRows();
}

void PooledRowsView::setSpacing(int pixels)
{
    m_spacing = std::max(0, pixels);
    updateScrollRange();
    layoutRows();
}

void PooledRowsView::setRowMargins(const QMargins &margins)
{
    m_margins = margins;
    updateScrollRange();
    layoutRows();
}

void PooledRowsView::reset(int count)
{
    // Later, not now: a reset may come from a tap inside one of the rows.
    {
        const QScopedValueRollback laying(m_laying, true);
        for (QWidget *row : std::as_const(m_rows)) {
            if (row->isAncestorOf(QApplication::focusWidget()) || row == QApplication::focusWidget())
                setFocus(Qt::OtherFocusReason);
            row->hide();
            row->deleteLater();
        }
        m_rows.clear();
    }
    m_count = std::max(0, count);
    updateScrollRange();
    verticalScrollBar()->setValue(0);
    layoutRows();
}

QList<QWidget *> PooledRowsView::rowWidgets() const
{
    QList<int> indexes = m_rows.keys();
    std::sort(indexes.begin(), indexes.end());
    QList<QWidget *> rows;
    rows.reserve(indexes.size());
    for (int index : indexes)
        rows.append(m_rows.value(index));
    return rows;
}

QRect PooledRowsView::rowRect(int index) const
{
    const int stride = m_rowHeight + m_spacing;
    const int top = m_margins.top() + index * stride - verticalScrollBar()->value();
    return QRect(m_margins.left(), top, std::max(0, viewport()->width() - m_margins.left() - m_margins.right()),
                 m_rowHeight);
}

void PooledRowsView::scrollToRow(int index)
{
    if (index < 0 || index >= m_count)
        return;
    const QRect rect = rowRect(index);
    QScrollBar *bar = verticalScrollBar();
    if (rect.top() < 0)
        bar->setValue(bar->value() + rect.top() - m_margins.top());
    else if (rect.bottom() >= viewport()->height())
        bar->setValue(bar->value() + rect.bottom() - viewport()->height() + 1 + m_margins.bottom());
    layoutRows();
}

QSize PooledRowsView::sizeHint() const
{
    const int shown = std::min(m_count, 3);
    return QSize(QAbstractScrollArea::sizeHint().width(),
                 m_margins.top() + m_margins.bottom() + shown * m_rowHeight + std::max(0, shown - 1) * m_spacing);
}

int PooledRowsView::contentHeight() const
{
    if (m_count == 0)
        return 0;
    // Wide enough for any list a reply under the size cap can hold, and kept within the scroll bar's range.
    const qint64 height = qint64(m_margins.top()) + m_margins.bottom() + qint64(m_count) * m_rowHeight +
                          qint64(m_count - 1) * m_spacing;
    return int(std::min<qint64>(height, std::numeric_limits<int>::max() / 2));
}

void PooledRowsView::updateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
}

PooledRowsView::Range PooledRowsView::rangeAround(int screens) const
{
    const int stride = m_rowHeight + m_spacing;
    const int viewHeight = viewport()->height();
    const int offset = verticalScrollBar()->value() - m_margins.top();
    if (m_count == 0 || viewHeight <= 0)
        return {0, -1};
    return {std::clamp((offset - screens * viewHeight) / stride, 0, m_count - 1),
            std::clamp((offset + (1 + screens) * viewHeight - 1) / stride, 0, m_count - 1)};
}

bool PooledRowsView::makeRow(int index)
{
    if (m_rows.contains(index))
        return false;
    QWidget *row = m_maker ? m_maker(index) : nullptr;
    if (!row)
        return false;
    row->setParent(viewport());
    m_rows.insert(index, row);
    row->setGeometry(rowRect(index));
    row->show();
    return true;
}

void PooledRowsView::layoutRows()
{
    const Range kept = rangeAround(kScreensAround);
    // Gathered first: erasing from a hash while walking it may skip entries.
    QList<int> far;
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        if (it.key() < kept.first || it.key() > kept.last)
            far.append(it.key());
    const QScopedValueRollback laying(m_laying, true);
    for (int index : std::as_const(far)) {
        QWidget *row = m_rows.take(index);
        // The focus stays with the list, not with the next row Qt would hand it to, which may be leaving too.
        if (row->isAncestorOf(QApplication::focusWidget()) || row == QApplication::focusWidget())
            setFocus(Qt::OtherFocusReason);
        row->hide();
        row->deleteLater();
    }
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        it.value()->setGeometry(rowRect(it.key()));
    // The rows in view now; those around it a few at a time in the turns after, so no frame waits for them.
    const Range shown = rangeAround(0);
    for (int index = shown.first; index <= shown.last; ++index)
        makeRow(index);
    scheduleFill();
}

void PooledRowsView::scheduleFill()
{
    if (m_fillScheduled || !m_maker)
        return;
    const Range kept = rangeAround(kScreensAround);
    for (int index = kept.first; index <= kept.last; ++index)
        if (!m_rows.contains(index)) {
            m_fillScheduled = true;
            QTimer::singleShot(0, this, [this] {
                m_fillScheduled = false;
                fillAround();
            });
            return;
        }
}

void PooledRowsView::fillAround()
{
    const Range shown = rangeAround(0);
    const Range kept = rangeAround(kScreensAround);
    const QScopedValueRollback laying(m_laying, true);
    int made = 0;
    // Below the view first, where a scroll usually goes, then above it.
    for (int index = shown.last + 1; index <= kept.last && made < kRowsPerTurn; ++index)
        made += makeRow(index) ? 1 : 0;
    for (int index = shown.first - 1; index >= kept.first && made < kRowsPerTurn; --index)
        made += makeRow(index) ? 1 : 0;
    scheduleFill();
}

void PooledRowsView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    layoutRows();
}

void PooledRowsView::scrollContentsBy(int, int) { layoutRows(); }

}  // namespace mirrow::app
