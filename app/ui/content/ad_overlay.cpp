/*
 * Lays one ad view over the navigator and decides where it sits: the whole area, a centred box on
 * a dimmed page, or a box alone. insert puts the view in and place fits it, again on each resize
 * or change of content. The event filter keeps the overlay as large as the navigator and above its
 * later children. remove hides it at once and deletes it, with the view, later.
 */
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>

#include "ad_view.h"

namespace mirrow::app {
namespace {

constexpr int kBoxMaxWidth = 420;
constexpr int kBoxSideInset = 40;
constexpr int kBoxTopInset = 24;
// The standard dialog's backdrop: black at 54 %.
constexpr int kBackdropAlpha = 138;

}  // namespace

AdOverlay::AdOverlay(QWidget *navigator) : QWidget(navigator)
{
    setObjectName(QStringLiteral("adOverlay"));
    setAttribute(Qt::WA_StyledBackground, false);
    hide();
    if (navigator)
        navigator->installEventFilter(this);
}

// An overlay takes a single view: a null one or a second one is ignored. The view becomes a child
// and is destroyed with the overlay.
void AdOverlay::insert(AdView *view)
{
    if (m_view || !view)
        return;
    m_view = view;
    view->setParent(this);
    connect(view, &AdView::contentChanged, this, &AdOverlay::place);
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    show();
    raise();
    // Showing the view lets it start and settle its dialog style, which place reads; placing it
    // earlier would use the default style.
    view->show();
    place();
    if (QPushButton *close = view->closeButton())
        close->setFocus(Qt::PopupFocusReason);
    else
        view->setFocus(Qt::PopupFocusReason);
}

void AdOverlay::remove()
{
    if (m_removed)
        return;
    m_removed = true;
    hide();
    // The call can come from the close button's own click, so the button must outlive it.
    deleteLater();
}

void AdOverlay::place()
{
    if (!m_view)
        return;
    if (m_view->state().dialogStyle == 0) {
        m_view->setGeometry(rect());
        clearMask();
    } else {
        // An overlay 800 wide gives min(420, 720) = 420; one 400 wide gives 320; one under 80
        // gives 0 and not a negative width.
        const int width = std::min(kBoxMaxWidth, std::max(0, this->width() - 2 * kBoxSideInset));
        const int height = std::min(m_view->heightForWidth(width), std::max(0, this->height() - 2 * kBoxTopInset));
        const QRect box((this->width() - width) / 2, (this->height() - height) / 2, width, height);
        m_view->setGeometry(box);
        // Without a backdrop the page around the box stays usable.
        if (m_view->state().dialogStyle == 2)
            setMask(QRegion(box));
        else
            clearMask();
    }
    update();
}

bool AdOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    } else if (watched == parentWidget() && event->type() == QEvent::ChildAdded && isVisible()) {
        // Whatever the navigator shows later (a page, a popup) stays beneath the ad.
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void AdOverlay::paintEvent(QPaintEvent *)
{
    if (!m_view)
        return;
    QPainter painter(this);
    switch (m_view->state().dialogStyle) {
    case 0:
        painter.fillRect(rect(), Qt::black);
        break;
    case 1:
        painter.fillRect(rect(), QColor(0, 0, 0, kBackdropAlpha));
        break;
    default:
        break;
    }
}

void AdOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void AdOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    // The backdrop takes the tap: the page beneath a dialog is not reached through it.
    event->accept();
}

}  // namespace mirrow::app
