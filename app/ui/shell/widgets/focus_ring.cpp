/*
 * Keeps an outline around the control that Tab or Shift+Tab last reached, by watching the events
 * of the whole application. eventFilter() decides whether there is a target, follow() stores it
 * and shows or hides the ring, and place() fits the ring around it. The ring is a child of the
 * root, so its geometry is in the root's coordinates.
 */
#include "focus_ring.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>

#include "ui/shell/skin/skin.h"

namespace mirrow::app {
namespace {
constexpr int kRingWidth = 2;
// Room between the control and the ring.
constexpr int kRingGap = 2;
constexpr qreal kRingRadius = 8;
}  // namespace

FocusRing::FocusRing(QWidget *root) : QWidget(root), m_root(root)
{
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    // Focus-in events go to the control that takes the keyboard, so the ring hears them application-wide
    // and keeps to those inside its root.
    qApp->installEventFilter(this);
}

FocusRing::~FocusRing()
{
    // The ring may outlive the application object, and then there is no filter left to remove.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn: {
        // Objects that are not widgets, such as native window objects, also get focus events; the
        // cast gives null for them and both branches pass them by.
        auto *widget = qobject_cast<QWidget *>(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        const bool fromKeys = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
        if (widget && widget != this && fromKeys && m_root && m_root->isAncestorOf(widget))
            follow(widget);
        else if (widget && widget != m_target)
            follow(nullptr);
        break;
    }
    case QEvent::FocusOut:
    case QEvent::Hide:
        // When the window loses the keyboard the ring goes too. Getting it back by activation is
        // not a Tab move, so the ring stays hidden until the next one.
        if (watched == m_target)
            follow(nullptr);
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (watched == m_target)
            place();
        break;
    case QEvent::MouseButtonPress:
        if (m_target)
            follow(nullptr);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::follow(QWidget *widget)
{
    // Visibility is compared as well: a destroyed target turns m_target null while the ring may
    // still show, and follow(nullptr) must then still hide it.
    if (widget == m_target && (widget != nullptr) == isVisible())
        return;
    m_target = widget;
    if (!widget) {
        hide();
        return;
    }
    place();
    show();
    raise();
}

void FocusRing::place()
{
    if (!m_target || !m_root)
        return;
    const QPoint origin = m_target->mapTo(m_root, QPoint(0, 0));
    // 2 + 2 = 4 px on each side, so a 100 x 30 control gets a ring widget of 108 x 38.
    const int margin = kRingWidth + kRingGap;
    setGeometry(QRect(origin, m_target->size()).adjusted(-margin, -margin, margin, margin));
    update();
}

void FocusRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Skin::current().accent(), kRingWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Half the pen's width, which keeps the whole stroke inside the widget and the 2 px gap free.
    const qreal inset = kRingWidth / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kRingRadius, kRingRadius);
}

}  // namespace mirrow::app
