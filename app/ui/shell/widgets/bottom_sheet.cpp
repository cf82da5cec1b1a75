#include "bottom_sheet.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <algorithm>

namespace mirrow::app {
namespace {

constexpr int kSheetGripWidth = 36;
constexpr int kSheetGripHeight = 4;
constexpr int kSheetGripTop = 10;
constexpr int kSheetContentTop = 18;
// The page stays in sight above the highest sheet, so a tap there can dismiss it.
constexpr qreal kSheetMostOfTheWindow = 0.88;
constexpr int kSheetRiseMs = 180;

}  // namespace

BottomSheet::BottomSheet(QWidget *content, QWidget *parent) : QWidget(parent), m_content(content)
{
    setObjectName(QStringLiteral("bottomSheet"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, kSheetContentTop, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    setFocusProxy(content);
}

QRect BottomSheet::restingGeometry(const QSize &area) const
{
    const int wanted = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(area.width())
                                                     : layout()->totalSizeHint().height();
    const int height = std::min(wanted, int(area.height() * kSheetMostOfTheWindow));
    return QRect(0, area.height() - height, area.width(), height);
}

bool BottomSheet::risen() const
{
    return m_layer && (!m_rise || m_rise->state() != QAbstractAnimation::Running) &&
           geometry() == restingGeometry(m_layer->size());
}

void BottomSheet::attachToLayer(QWidget *layer)
{
    if (!layer || m_layer)
        return;
    m_layer = layer;
    // The layer centres what it holds; a sheet keeps to the bottom edge, so it places itself.
    if (QLayout *centring = layer->layout())
        centring->removeWidget(this);
    layer->installEventFilter(this);
    place(true);
}

void BottomSheet::place(bool rise)
{
    if (!m_layer)
        return;
    const QRect resting = restingGeometry(m_layer->size());
    if (m_rise && m_rise->state() == QAbstractAnimation::Running) {
        // A change while it rises: it goes on rising, to the new place.
        resize(resting.size());
        m_rise->setEndValue(resting.topLeft());
        return;
    }
    if (!rise || !isVisible()) {
        setGeometry(resting);
        return;
    }
    setGeometry(resting.translated(0, resting.height()));
    if (!m_rise) {
        m_rise = new QPropertyAnimation(this, "pos", this);
        m_rise->setDuration(kSheetRiseMs);
        m_rise->setEasingCurve(QEasingCurve::OutCubic);
    }
    m_rise->stop();
    m_rise->setStartValue(pos());
    m_rise->setEndValue(resting.topLeft());
    m_rise->start();
}

bool BottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_layer && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        place(false);
    return QWidget::eventFilter(watched, event);
}

void BottomSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the upper corners are round: the shape runs on below the lower edge, where painting stops.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, kCornerRadius), kCornerRadius, kCornerRadius);
    painter.setBrush(QColor(0, 0, 0, 40));
    const QRectF grip((width() - kSheetGripWidth) / 2.0, kSheetGripTop, kSheetGripWidth, kSheetGripHeight);
    painter.drawRoundedRect(grip, kSheetGripHeight / 2.0, kSheetGripHeight / 2.0);
}

AsyncResult<QVariant> showBottomSheet(QWidget *context, QWidget *content, const DialogOptions &options)
{
    QPointer<BottomSheet> sheet = new BottomSheet(content);
    AsyncResult<QVariant> result = showDialogLayer(context, sheet, options);
    // Without a window to show in, the layer has already deleted the sheet with its content.
    if (sheet && isInOpenDialogLayer(sheet))
        sheet->attachToLayer(sheet->parentWidget());
    return result;
}

}  // namespace mirrow::app
