/*
 * Draws a form's action button whose width follows a progress animation: as the progress rises the
 * button shrinks, and shortly before its narrowest point the label gives way to a spinner. Each
 * valueChanged of the controller reaches follow(), which stores the new width in m_width; the size
 * hint, the label's room, the choice between label and spinner and the painting read that one
 * value. Focus and size changes do not pass through follow(), so their event handlers call
 * refreshSpinner() themselves. Without a controller the width stays at 400 px and the label stays
 * on show.
 */
#include "async_button.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include "progress_spinner.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/text_lines.h"

namespace mirrow::app {
namespace {

constexpr qreal kFullWidth = 400;
constexpr qreal kShrunkWidth = 50;
// The button is fully shrunk once the progress reaches this.
constexpr qreal kShrinkEnd = 0.15;
// Narrower than this the label no longer fits and the spinner shows.
constexpr qreal kLabelMinWidth = 75;
constexpr int kHeight = 50;
constexpr int kSpinnerDiameter = 28;
constexpr qreal kFocusBorder = 1.7;
// The hover highlight's own rounding.
constexpr int kHoverRadius = 70;
constexpr int kLabelLines = 2;
// The label's room inside the button: two lines of the 20 px label take 48 px of the button's 50.
constexpr qreal kLabelSideInset = 12;
constexpr qreal kLabelTopInset = 1;

}  // namespace

ProgressController::ProgressController(int durationMs, QObject *parent) : QVariantAnimation(parent)
{
    setStartValue(0.0);
    setEndValue(1.0);
    setDuration(durationMs);
    setCurrentTime(0);
}

void ProgressController::forward()
{
    // A run already under way only changes direction, so a button that is growing back shrinks
    // again from the width it has.
    setDirection(QAbstractAnimation::Forward);
    if (state() != QAbstractAnimation::Running)
        start();
}

void ProgressController::reverse()
{
    setDirection(QAbstractAnimation::Backward);
    if (state() != QAbstractAnimation::Running) {
        // At 0 there is nothing to run back, so a stopped controller stays stopped.
        if (progress() <= 0)
            return;
        const int at = currentTime();
        start();
        setCurrentTime(at);
    }
}

void ProgressController::setProgress(qreal value)
{
    // Stopped first, since a running animation would carry on from the new value. Input is
    // clamped: with a 3000 ms run 0.5 lands on 1500 ms, and 1.5 on 3000 ms.
    stop();
    setCurrentTime(int(qBound<qreal>(0, value, 1) * duration()));
}

AsyncButton::AsyncButton(const QString &label, ProgressController *progress, QWidget *parent)
    : QAbstractButton(parent), m_progress(progress), m_width(kFullWidth)
{
    setObjectName(QStringLiteral("asyncButton"));
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the button when the pointer enters or leaves, which the highlight in
    // paintEvent() depends on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_spinner = new ProgressSpinner(1, Qt::white, kSpinnerDiameter, this);
    m_spinner->hide();
    if (m_progress) {
        connect(m_progress, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { follow(v.toReal()); });
        // The signal reports only later changes, so a controller that is already part of the way
        // is taken up here. The spinner must exist by now, as follow() uses it.
        follow(m_progress->progress());
    }
}

void AsyncButton::setFontSize(int pixelSize)
{
    m_fontSize = pixelSize;
    // A repaint is enough: the label is laid out anew on each paint, and the size hint does not
    // depend on the text.
    update();
}

void AsyncButton::setDecoration(const std::optional<AsyncButtonDecoration> &decoration)
{
    m_decoration = decoration;
    update();
}

void AsyncButton::setLabelColour(const QColor &colour)
{
    m_labelColour = colour;
    update();
}

qreal AsyncButton::widthFor(qreal progress)
{
    if (progress >= kShrinkEnd)
        return kShrunkWidth;
    // Progress 0.06 gives t = 0.4 and a width of 400 - 350 * 0.4 = 260 px. Negative progress
    // counts as 0.
    const qreal t = qMax<qreal>(0, progress) / kShrinkEnd;
    return kFullWidth + (kShrunkWidth - kFullWidth) * t;
}

// A width computed from a progress value may miss 75 by a rounding error; exactly 75 is the spinner.
bool AsyncButton::labelFits(qreal width) { return width > kLabelMinWidth + 1e-6; }

QSize AsyncButton::sizeHint() const { return QSize(qRound(m_width), kHeight); }

void AsyncButton::follow(qreal progress)
{
    // Set before the rest, which reads it. At progress 0.1425 the width is 67.5 px: the maximum
    // rounds up to 68 so that nothing is cut off, and the spinner takes over from the label.
    m_width = widthFor(progress);
    setFixedHeight(kHeight);
    setMaximumWidth(qCeil(m_width));
    updateGeometry();
    refreshSpinner();
    update();
}

void AsyncButton::refreshSpinner()
{
    const bool spin = !showsLabel();
    // The skin's focused look is filled with white, where a white spinner would not be seen.
    m_spinner->setColour(hasFocus() ? Skin::current().accent() : QColor(Qt::white));
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    m_spinner->resize(m_spinner->sizeHint());
    m_spinner->setVisible(spin);
}

void AsyncButton::paintEvent(QPaintEvent *)
{
    const Skin &skin = Skin::current();
    const SkinValues &v = skin.values();
    const bool focused = hasFocus();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The layout may give the widget more or less room than m_width. The shape takes the smaller
    // of the two and is centred: 400 px in a 600 px widget starts at x = 100.
    const qreal w = qMin<qreal>(m_width, width());
    QRectF box((width() - w) / 2, 0, w, height());
    QColor fill;
    QColor border = Qt::transparent;
    qreal borderWidth = 0;
    int radius = skin.buttonShape().radiusFor(height());
    // A decoration comes before focus, so a decorated button keeps its fill and border when it
    // gains the keyboard.
    if (m_decoration) {
        fill = m_decoration->fill;
        border = m_decoration->border;
        borderWidth = m_decoration->borderWidth;
        radius = m_decoration->radius;
    } else if (focused) {
        fill = Qt::white;
        border = v.accent;
        borderWidth = kFocusBorder;
    } else {
        fill = v.accent;
        if (v.asyncIdleBorder) {
            border = v.accent;
            borderWidth = 1;
        }
    }
    // At most half the shorter side: 25 for a height of 50, which makes the fully shrunk 50 px
    // button a circle.
    radius = qMin(radius, int(qMin(box.width(), box.height()) / 2));
    // The pen is centred on the outline, so the shape moves in by half the border (0.85 px for
    // 1.7) to keep the stroke inside the box.
    const QRectF inner = box.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    painter.setPen(borderWidth > 0 ? QPen(border, borderWidth) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(inner, radius, radius);
    if (underMouse() && isEnabled()) {
        QColor hover = v.accent;
        hover.setAlphaF(0.1f);
        QPainterPath clip;
        // At a height of 50 the rounding of 70 is capped at 25, so the highlight has fully round
        // ends whatever the radius of the fill.
        clip.addRoundedRect(box, qMin<qreal>(kHoverRadius, box.height() / 2), qMin<qreal>(kHoverRadius, box.height() / 2));
        painter.fillPath(clip, hover);
    }

    if (!showsLabel())
        return;
    // Focus comes first here: a colour from setLabelColour() counts only while the button is
    // unfocused, and an invalid one leaves the choice to the skin.
    QColor label = focused ? QColor(Qt::black) : (m_labelColour.isValid() ? m_labelColour : v.asyncLabel);
    painter.setPen(label);
    painter.setFont(labelFont());
    const QRectF textBox = labelBox();
    painter.setClipRect(textBox);
    painter.drawText(textBox, Qt::AlignCenter, labelLines().join(QLatin1Char('\n')));
}

QFont AsyncButton::labelFont() const { return textFont(m_fontSize, true); }

QRectF AsyncButton::labelBox() const
{
    // The same centred box as in paintEvent(); the two must stay in step or the label leaves the
    // painted shape.
    const qreal w = qMin<qreal>(m_width, width());
    const QRectF box((width() - w) / 2, 0, w, height());
    return box.adjusted(kLabelSideInset, kLabelTopInset, -kLabelSideInset, -kLabelTopInset);
}

QStringList AsyncButton::labelLines() const
{
    // The label's own layout decides where it breaks and whether it needs more lines than there are; it
    // takes only as many lines as fit the button's height whole.
    const QString label = text();
    const QFont font = labelFont();
    const QRectF box = labelBox();
    int lines = kLabelLines;
    // Two lines that are taller than the 48 px box become one. The last line is kept even if it is
    // too tall itself, so a label is not dropped for its height.
    while (lines > 1 && wrapLines(label, font, box.width(), lines, QTextOption::WordWrap).height > box.height())
        --lines;
    return elidedLines(label, font, box.width(), lines);
}

void AsyncButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Returning without the base class leaves the event accepted, so the key does not go on to
        // the parent widget.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void AsyncButton::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    refreshSpinner();
}

void AsyncButton::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    refreshSpinner();
}

void AsyncButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    refreshSpinner();
}

}  // namespace mirrow::app
