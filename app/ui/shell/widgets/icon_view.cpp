/*
 * Paints one glyph from stored fields; the setters store a value, then request a repaint or, for
 * the margin, a new layout.
 */
#include "icon_view.h"

#include <QPainter>

#include "ui/shell/skin/icon_font.h"

namespace mirrow::app {

IconView::IconView(char32_t icon, int pixelSize, const QColor &colour, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_pixelSize(pixelSize), m_colour(colour)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconView::setColour(const QColor &colour)
{
    m_colour = colour;
    update();
}

void IconView::setIcon(char32_t icon)
{
    m_icon = icon;
    update();
}

void IconView::setMirrored(bool mirrored)
{
    m_mirrored = mirrored;
    update();
}

void IconView::setMargin(int margin)
{
    m_margin = margin;
    // Only sizeHint() reads the margin: size 24 with margin 4 gives 32.
    updateGeometry();
}

QSize IconView::sizeHint() const { return QSize(m_pixelSize + 2 * m_margin, m_pixelSize + 2 * m_margin); }

void IconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_mirrored) {
        // Moving the origin first keeps the flip inside the widget: x lands at width() - x, not at
        // -x.
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    paintIcon(painter, QRectF(rect()), m_icon, m_pixelSize, m_colour);
}

}  // namespace mirrow::app
