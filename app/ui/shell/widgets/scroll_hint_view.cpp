#include "scroll_hint_view.h"

#include <QEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "icon_view.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"

namespace mirrow::app {
namespace {
constexpr int kHintSize = 24;
// A dialog never asks for less than this much of its body.
constexpr int kMinimumBodyHeight = 48;
}  // namespace

ScrollHintView::ScrollHintView(QWidget *child, const QMargins &insets, QWidget *parent)
    : QScrollArea(parent), m_content(new QWidget)
{
    setObjectName(QStringLiteral("scrollHintView"));
    setFrameShape(QFrame::NoFrame);
    // The content is laid out here at the height it needs for the width it gets: a resizable widget of a
    // scroll area is held to its minimum size, which for wrapped text is taller than it needs, and that
    // made views scroll by a few pixels with everything fitting.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    setStyleSheet(QStringLiteral("QScrollArea#scrollHintView { background: transparent; }"));
    m_content->setObjectName(QStringLiteral("scrollHintContent"));
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(insets);
    if (child)
        layout->addWidget(child);
    setWidget(m_content);
    // The scroll view shows what lies under it (a dialog's white surface), not a fill of its own.
    m_content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_content->installEventFilter(this);

    const QColor accent = Skin::current().accent();
    m_up = new IconView(icons::kScrollUp, kHintSize, accent, this);
    m_up->setObjectName(QStringLiteral("scrollHintUp"));
    m_down = new IconView(icons::kScrollDown, kHintSize, accent, this);
    m_down->setObjectName(QStringLiteral("scrollHintDown"));
    for (IconView *hint : {m_up, m_down}) {
        hint->setAttribute(Qt::WA_TransparentForMouseEvents);
        hint->hide();
    }
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ScrollHintView::updateHints);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &ScrollHintView::updateHints);
}

int ScrollHintView::contentHeightFor(int width) const
{
    QLayout *layout = m_content->layout();
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
}

QSize ScrollHintView::sizeHint() const
{
    // Before a layout has given it a width, the content's own: Qt's default for a widget not yet laid out
    // is no width it shows at, and a narrow one makes wrapped text lay out in many lines for nothing.
    const int hinted = m_content->sizeHint().width();
    const int width = testAttribute(Qt::WA_Resized) && this->width() > 0 ? this->width() : hinted;
    return QSize(hinted, heightForWidth(width));
}

int ScrollHintView::heightForWidth(int width) const { return contentHeightFor(width - frameWidth() * 2) + frameWidth() * 2; }

QSize ScrollHintView::minimumSizeHint() const { return QSize(0, qMin(sizeHint().height(), kMinimumBodyHeight)); }

void ScrollHintView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    layoutContent();
}

bool ScrollHintView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::LayoutRequest && !m_laying) {
        // The content changed what it needs: the view lays it out again and its holder may give it more room.
        updateGeometry();
        layoutContent();
    }
    return QScrollArea::eventFilter(watched, event);
}

void ScrollHintView::layoutContent()
{
    if (m_laying)
        return;
    m_laying = true;
    const int outer = width() - frameWidth() * 2;
    const int room = height() - frameWidth() * 2;
    const int needed = contentHeightFor(outer);
    m_scrolls = needed > room;
    if (m_scrolls) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setViewportMargins(0, kHintSize, 0, kHintSize);
        const int inner = qMax(0, outer - verticalScrollBar()->sizeHint().width());
        m_content->resize(inner, contentHeightFor(inner));
    } else {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setViewportMargins(0, 0, 0, 0);
        m_content->resize(outer, qMax(room, needed));
    }
    m_laying = false;
    placeHints();
    updateHints();
}

void ScrollHintView::updateHints()
{
    const QScrollBar *bar = verticalScrollBar();
    const bool atStart = !m_scrolls || bar->value() <= bar->minimum();
    const bool atEnd = !m_scrolls || bar->value() >= bar->maximum();
    if (atStart == m_atStart && atEnd == m_atEnd)
        return;
    m_atStart = atStart;
    m_atEnd = atEnd;
    m_up->setVisible(!m_atStart);
    m_down->setVisible(!m_atEnd);
    m_up->raise();
    m_down->raise();
}

void ScrollHintView::placeHints()
{
    // In the strips above and below the viewport, centred over the content.
    const QSize hint = m_up->sizeHint();
    const int x = (viewport()->width() - hint.width()) / 2;
    m_up->setGeometry(QRect(QPoint(x, (kHintSize - hint.height()) / 2), hint));
    m_down->setGeometry(QRect(QPoint(x, height() - kHintSize + (kHintSize - hint.height()) / 2), hint));
}

}  // namespace mirrow::app
