#include "scroll_hint_view.h"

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
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    viewport()->setAutoFillBackground(false);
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

QSize ScrollHintView::sizeHint() const
{
    const int width = viewport()->width() > 0 ? viewport()->width() : m_content->sizeHint().width();
    return QSize(m_content->sizeHint().width(), heightForWidth(width + frameWidth() * 2));
}

int ScrollHintView::heightForWidth(int width) const
{
    const int inner = width - frameWidth() * 2;
    const int height = m_content->hasHeightForWidth() ? m_content->heightForWidth(inner) : m_content->sizeHint().height();
    return height + frameWidth() * 2;
}

QSize ScrollHintView::minimumSizeHint() const { return QSize(0, qMin(sizeHint().height(), kMinimumBodyHeight)); }

void ScrollHintView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    placeHints();
    updateHints();
}

void ScrollHintView::updateHints()
{
    const QScrollBar *bar = verticalScrollBar();
    const bool atStart = bar->value() <= bar->minimum();
    const bool atEnd = bar->value() >= bar->maximum();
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
    const QSize hint = m_up->sizeHint();
    const int x = (width() - hint.width()) / 2;
    m_up->setGeometry(QRect(QPoint(x, 0), hint));
    m_down->setGeometry(QRect(QPoint(x, height() - hint.height()), hint));
}

}  // namespace mirrow::app
