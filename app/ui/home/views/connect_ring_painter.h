#pragma once

#include <QColor>
#include <QSizeF>

class QPainter;

namespace mirrow::app {

// Draws the dashed connect ring: `dashCount` round-capped arcs spread evenly around the circle, the first
// starting at `startAngle` (radians, clockwise from three o'clock as the screen shows it).
class ConnectRingPainter {
public:
    ConnectRingPainter(QColor colour, qreal strokeWidth, qreal startAngle, int dashCount);

    void paint(QPainter &painter, const QSizeF &size) const;

    // The sweep of one dash in radians. With many dashes it turns negative: each dash is drawn backwards
    // from its start and nearly meets its neighbour, so the ring reads as closed.
    static qreal dashSweep(int dashCount);
    // The start of dash `index` in radians.
    qreal dashStart(int index) const;

    const QColor &colour() const { return m_colour; }
    qreal strokeWidth() const { return m_strokeWidth; }
    qreal startAngle() const { return m_startAngle; }
    int dashCount() const { return m_dashCount; }

private:
    QColor m_colour;
    qreal m_strokeWidth;
    qreal m_startAngle;
    int m_dashCount;
};

}  // namespace mirrow::app
