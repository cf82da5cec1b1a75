#include "connect_ring_painter.h"

#include <QPainter>
#include <QtMath>
#include <algorithm>

namespace mirrow::app {
namespace {

// QPainter measures arcs in sixteenths of a degree, counter-clockwise; the ring's angles run clockwise as
// the screen shows them (y grows downwards), so they change sign.
int toQtAngle(qreal radians) { return qRound(-qRadiansToDegrees(radians) * 16.0); }

}  // namespace

ConnectRingPainter::ConnectRingPainter(QColor colour, qreal strokeWidth, qreal startAngle, int dashCount)
    : m_colour(std::move(colour)), m_strokeWidth(strokeWidth), m_startAngle(startAngle), m_dashCount(dashCount)
{
}

qreal ConnectRingPainter::dashSweep(int dashCount)
{
    if (dashCount <= 0)
        return 0;
    return M_PI / dashCount - dashCount / 100.0;
}

qreal ConnectRingPainter::dashStart(int index) const
{
    return 2 * M_PI * index / m_dashCount + m_startAngle;
}

void ConnectRingPainter::paint(QPainter &painter, const QSizeF &size) const
{
    if (m_dashCount <= 0)
        return;
    QPen pen(m_colour, m_strokeWidth, Qt::SolidLine, Qt::RoundCap);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF centre(size.width() / 2, size.height() / 2);
    const qreal radius = std::min(size.width(), size.height()) / 2;
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    const int sweep = toQtAngle(dashSweep(m_dashCount));
    for (int i = 0; i < m_dashCount; ++i)
        painter.drawArc(box, toQtAngle(dashStart(i)), sweep);
    painter.restore();
}

}  // namespace mirrow::app
