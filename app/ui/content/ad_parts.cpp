/*
 * Holds the two widgets an ad is drawn with: a picture that scales by its fit, and a frame that
 * stacks the content under a label and a close button. Heights follow from widths, so the frame
 * asks its layout, and the layout its content, how tall to be. The label and the button are
 * outside the layout and are placed by hand after each resize or change of content.
 */
#include "ad_parts.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "ad_view.h"

namespace mirrow::app {
namespace {

// The label's and the button's room to the frame's edges.
constexpr int kCornerInset = 6;

}  // namespace

AdPicture::AdPicture(AdPictureFit fit, QWidget *parent) : QWidget(parent), m_fit(fit)
{
    // A covering picture takes whatever height it is given; the other fits ask for a height that
    // follows from their width.
    QSizePolicy policy(QSizePolicy::Preferred, fit == AdPictureFit::Cover ? QSizePolicy::Expanding : QSizePolicy::Preferred);
    policy.setHeightForWidth(fit != AdPictureFit::Cover);
    setSizePolicy(policy);
}

void AdPicture::setImage(const QImage &image)
{
    m_image = image;
    // The size hint is empty until now, so the layouts above have to ask again.
    updateGeometry();
    update();
}

QSize AdPicture::sizeHint() const { return m_image.isNull() ? QSize(0, 0) : m_image.deviceIndependentSize().toSize(); }

// An 800 by 400 picture at width 400 is 200 tall. At width 1000 it is 500 tall, but 400 when
// scaled down, since that fit never exceeds the picture's own width.
int AdPicture::heightForWidth(int width) const
{
    if (m_image.isNull() || m_image.width() == 0)
        return 0;
    const int shownWidth = m_fit == AdPictureFit::ScaleDown ? std::min(width, m_image.width()) : width;
    return shownWidth * m_image.height() / m_image.width();
}

void AdPicture::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QSizeF shown = m_image.size();
    // Cover and Contain scale both up and down; ScaleDown scales only when the picture is larger
    // than the box.
    if (m_fit == AdPictureFit::Cover)
        shown.scale(size(), Qt::KeepAspectRatioByExpanding);
    else if (m_fit == AdPictureFit::Contain || shown.width() > width() || shown.height() > height())
        shown.scale(size(), Qt::KeepAspectRatio);
    // With Cover the offsets can be negative: a 300 by 100 picture in a 100 by 100 box starts at x
    // = -100, and the clip cuts both sides.
    const QRectF box((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(), shown.height());
    painter.setClipRect(rect());
    painter.drawImage(box, m_image);
}

AdFrame::AdFrame(QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("adFrame"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The previous content is not taken out here; AdView deletes it first, which also removes it from
// the layout.
void AdFrame::setContent(QWidget *content)
{
    m_content = content;
    if (content) {
        m_layout->addWidget(content);
        content->show();
    }
    // The new content is added on top of its siblings, so the label and button must be raised over
    // it again.
    placeOverlays();
    updateGeometry();
}

void AdFrame::setLabel(QLabel *label) { m_label = label; }

void AdFrame::setCloseButton(QPushButton *button) { m_close = button; }

QSize AdFrame::sizeHint() const
{
    QSize hint = m_layout->sizeHint();
    // The layout does not know the button, so its size and insets are added here; otherwise a
    // short ad would cut it off.
    if (m_close)
        hint = hint.expandedTo(m_close->sizeHint() + QSize(2 * kCornerInset, 2 * kCornerInset));
    return hint;
}

int AdFrame::heightForWidth(int width) const
{
    int content = m_layout->hasHeightForWidth() ? m_layout->heightForWidth(width) : m_layout->sizeHint().height();
    if (m_close)
        content = std::max(content, m_close->sizeHint().height() + 2 * kCornerInset);
    return content;
}

void AdFrame::placeOverlays()
{
    if (m_label) {
        m_label->adjustSize();
        m_label->move(width() - m_label->width() - kCornerInset, kCornerInset);
        m_label->raise();
    }
    if (m_close) {
        m_close->adjustSize();
        m_close->move(width() - m_close->width() - kCornerInset, height() - m_close->height() - kCornerInset);
        m_close->raise();
    }
}

void AdFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

// Accepting the press makes the frame receive the matching release and keeps the press from the ad
// view.
void AdFrame::mousePressEvent(QMouseEvent *event) { event->accept(); }

void AdFrame::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the frame cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
    event->accept();
}

}  // namespace mirrow::app
