/*
 * Draws a progress bar as a rounded fill with centred text over it. setProgress clamps and stores
 * the value, keeps the text and asks for a repaint. paintEvent works out the fill from the
 * widget's current width, so a resize needs no new value.
 */
#include "loading_bar.h"

#include <QPainter>
#include <algorithm>

#include "ui/shell/skin/glyph_outlines.h"
#include "ui/shell/skin/theme.h"

namespace mirrow::app {
namespace {

constexpr int kHeight = 18;       // px
constexpr int kRadius = 10;       // px, at most half the height
constexpr int kTextPixels = 12;

}  // namespace

LoadingBar::LoadingBar(const QColor &chunk, const QColor &text, QWidget *parent)
    : QWidget(parent), m_chunk(chunk), m_textColour(text)
{
    setFixedHeight(kHeight);
}

void LoadingBar::setProgress(int value, const QString &text)
{
    value = std::clamp(value, 0, kMaximum);
    // An unchanged pair costs no repaint.
    if (value == m_value && text == m_text)
        return;
    m_value = value;
    m_text = text;
    setAccessibleName(text);
    update();
}

QSize LoadingBar::sizeHint() const { return {kHeight, kHeight}; }

void LoadingBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal filled = qreal(width()) * m_value / kMaximum;
    if (filled > 0) {
        // Half the fill's width also limits the radius, so the corners fit a short fill: on a 260
        // px bar, value 20 fills 5.2 px and gets radius 2.6, while value 500 gets 18 / 2 = 9.
        const qreal radius = std::min({qreal(kRadius), height() / 2.0, filled / 2});
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_chunk);
        painter.drawRoundedRect(QRectF(0, 0, filled, height()), radius, radius);
    }
    if (m_text.isEmpty())
        return;
    // Text other than numerals (a translation's own) goes through the font system as any text does.
    if (paintOutlinedText(painter, rect(), splashNumeralsFace(), m_text, kTextPixels, m_textColour))
        return;
    painter.setFont(textFont(kTextPixels, true));
    painter.setPen(m_textColour);
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

}  // namespace mirrow::app
