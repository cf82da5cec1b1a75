/*
 * Builds and shows the yes-or-no question. The constructor stacks title, content widgets and
 * buttons in a scrolling body, and showConfirmDialog() puts the dialog on a layer over the page
 * and returns its result. A click and the Enter key both end in confirm(), which asks the guard
 * before it closes the layer with true; cancel closes it with an empty value. Each resize decides
 * anew whether two buttons stand side by side or one above the other.
 */
#include "confirm_dialog.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "app_dialog.h"
#include "core/i18n/locale_model.h"
#include "core/identity/device_context.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/scroll_hint_view.h"

namespace mirrow::app {
namespace {

constexpr int kConfirmTitleSize = 26;
constexpr int kGap = 20;
constexpr int kButtonGap = 15;
constexpr int kLabelSize = 20;
constexpr int kConfirmRadius = 8;
constexpr QMargins kConfirmInsets{24, 24, 24, 20};

QPushButton *textButton(const QString &label, const QColor &colour, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(label);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(textFont(kLabelSize, true));
    // With the border gone, the faint background is what marks a hovered or focused button.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 8px 12px;"
                                         " border-radius: 8px; }"
                                         " QPushButton:hover, QPushButton:focus { background-color: rgba(0, 0, 0, 18); }")
                              .arg(cssColour(colour)));
    return button;
}

}  // namespace

ConfirmDialog::ConfirmDialog(ConfirmDialogConfig config, QWidget *parent) : QFrame(parent), m_guard(std::move(config.confirmGuard))
{
    setObjectName(QStringLiteral("confirmDialog"));
    setFocusPolicy(Qt::StrongFocus);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *title = new QLabel(config.title, content);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(textFont(kConfirmTitleSize, true));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(Skin::current().accent())));
    column->addWidget(title);
    // The column itself has no spacing, so the gaps are explicit: title, 20, content, 20, buttons.
    // Without content this one is left out, or the title would stand 40 above the buttons.
    if (!config.content.isEmpty())
        column->addSpacing(kGap);
    for (QWidget *view : config.content)
        column->addWidget(view);
    column->addSpacing(kGap);

    // A QBoxLayout with a direction of its own, because arrangeButtons() turns it from a row into
    // a column.
    m_buttons = new QBoxLayout(QBoxLayout::LeftToRight);
    m_buttons->setSpacing(kButtonGap);
    const QString confirmLabel = config.confirmLabel.isEmpty() ? translate(QStringLiteral("confirm")) : config.confirmLabel;
    m_confirm = textButton(confirmLabel, config.confirmColor.isValid() ? config.confirmColor : QColor(Qt::black),
                           "confirm_delete_button", content);
    connect(m_confirm, &QAbstractButton::clicked, this, &ConfirmDialog::confirm);
    m_buttons->addWidget(m_confirm);
    if (config.showCancel) {
        // The stretch between them pushes confirm and cancel to opposite edges of the row.
        m_buttons->addStretch();
        const QString cancelLabel = config.cancelLabel.isEmpty() ? translate(QStringLiteral("cancel")) : config.cancelLabel;
        m_cancel = textButton(cancelLabel, Qt::black, "confirm_cancel_button", content);
        connect(m_cancel, &QAbstractButton::clicked, this, [this] { closeDialogLayer(this, QVariant()); });
        m_buttons->addWidget(m_cancel);
    } else {
        // A lone confirm button is centred by a stretch on either side.
        m_buttons->insertStretch(0);
        m_buttons->addStretch();
    }
    column->addLayout(m_buttons);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ScrollHintView(content, kConfirmInsets, this));
}

// A guard that returns false leaves the dialog open and its result pending; without a guard the
// first press closes it.
void ConfirmDialog::confirm()
{
    if (m_guard && !m_guard())
        return;
    closeDialogLayer(this, true);
}

void ConfirmDialog::arrangeButtons()
{
    if (!m_cancel)
        return;
    // The two buttons share a row while they fit, else each takes its own line.
    const int needed = m_confirm->sizeHint().width() + m_cancel->sizeHint().width() + kButtonGap + kConfirmInsets.left() +
                       kConfirmInsets.right();
    // Size hints do not depend on the present direction, so the choice cannot flip back and forth.
    // Buttons of 150 and 120 need 150 + 120 + 15 + 24 + 24 = 333: a dialog 340 wide keeps the row,
    // one 320 wide stacks them.
    m_buttons->setDirection(needed > width() ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

QSize ConfirmDialog::sizeHint() const
{
    const QWidget *area = parentWidget();
    // Before it has a parent the dialog is measured for a room 420 wide, which gives 420 - 2 * 40
    // = 340.
    const int width = AppDialog::widthFor(area ? area->width() : 420, DeviceContext::current().largeScreen);
    // Wrapped text grows taller as it gets narrower, so the height is asked at the width just
    // chosen; the layout's plain hint would belong to another width.
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->sizeHint().height();
    return QSize(width, height);
}

void ConfirmDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()), kConfirmRadius, kConfirmRadius);
}

void ConfirmDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // click() does nothing on a disabled button, so disabling the confirm button blocks Enter
        // as well.
        m_confirm->click();
        return;
    }
    QFrame::keyPressEvent(event);
}

void ConfirmDialog::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    arrangeButtons();
}

AsyncResult<QVariant> showConfirmDialog(QWidget *context, ConfirmDialogConfig config, const DialogOptions &options)
{
    return showDialogLayer(context, new ConfirmDialog(std::move(config)), options);
}

}  // namespace mirrow::app
