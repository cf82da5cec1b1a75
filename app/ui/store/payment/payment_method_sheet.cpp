/*
 * Lets the user pick a payment method from those the remote configuration offers.
 * choosePaymentMethod() reads the configuration into a PaymentMethodChoice, puts a
 * PaymentMethodSheet on the dialog layer and waits in a coroutine until that layer closes. The
 * sheet owns the selection and the tiles only mirror it, so a click goes through select(), which
 * updates the choice first and the tiles after it. The pay button closes the layer with the
 * selected name, the close icon closes it without a value, and the coroutine turns the missing
 * value into an empty optional.
 */
#include "payment_method_sheet.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "checkout_reply.h"
#include "core/config/remote_config.h"
#include "core/i18n/locale_model.h"
#include "payment_pending_page.h"
#include "ui/shell/dialogs/dialog_layer.h"
#include "ui/shell/skin/assets.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/small_views.h"

namespace mirrow::app {
namespace {

constexpr int kTileHeight = 70;       // px, at least
constexpr int kPictureWidth = 38;     // px
// Half of this also separates the picture from the label.
constexpr int kPictureInset = 20;     // px, on each side of the picture
constexpr int kTileGap = 6;           // px, between tiles and rows
constexpr int kBorder = 3;            // px
constexpr int kTileRadius = 8;        // px
constexpr int kSheetPadding = 20;     // px
constexpr int kSheetRadius = 16;      // px
constexpr int kSheetWidth = 380;      // px, at most
constexpr int kSheetMinimumWidth = 340;  // px
constexpr int kTitleSize = 22;        // px
constexpr int kLabelSize = 15;        // px
constexpr int kNoteSize = 12;         // px
// One tile a row: the window is narrow, and method names are long in some languages.
constexpr int kColumns = 1;

// The skin's colour is written into the style sheet here, so a label keeps the colour that was
// current when it was made, while the tiles and the card read the skin at each paint.
QLabel *sheetText(const QString &text, int pixelSize, bool bold, Qt::Alignment align, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(align);
    label->setFont(textFont(pixelSize, bold));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(Skin::current().textColour())));
    return label;
}

}  // namespace

// The first method offered starts out selected, so the pay button has an answer even if no tile is
// clicked: "a|b" gives the methods a and b with a selected. Without methods the selection stays
// empty and the sheet shows its empty notice instead of a pay button.
PaymentMethodChoice initPaymentMethodSheet()
{
    const RemoteConfig &config = RemoteConfig::instance();
    PaymentMethodChoice choice;
    choice.methods = paymentMethodsFrom(config.text(QStringLiteral("payment_methods")));
    choice.recommended = paymentMethodsFrom(config.text(QStringLiteral("rec_payment_methods")));
    if (!choice.methods.isEmpty())
        choice.selected = choice.methods.front();
    return choice;
}

PaymentMethodTile::PaymentMethodTile(const QString &method, bool recommended, QWidget *parent)
    : QAbstractButton(parent), m_method(method), m_label(translate(QStringLiteral("payment_method_") + method)),
      m_recommended(recommended)
{
    setObjectName(QStringLiteral("paymentMethod_") + method);
    // paintEvent() draws the label and the button's own text is never set, so the name for screen
    // readers has to be given here.
    setAccessibleName(m_label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // A method without a picture leaves m_picture null, which is what makes paintEvent() draw the
    // fallback icon.
    if (const std::optional<QString> image = paymentMethodImage(method)) {
        const QString path = QStringLiteral("assets/images/themes/quenlark/") + *image + QStringLiteral(".png");
        m_picture = assets::pixmap(path, QSize(kPictureWidth, kPictureWidth), devicePixelRatioF());
    }
}

// select() calls this on each tile, and the early return keeps tiles whose state did not change
// from being repainted.
void PaymentMethodTile::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

// Comes to 38 + 2 * 20 + 80 = 158 px wide and 70 px high; the 80 px leave some room for the label,
// which is cut with an ellipsis when it needs more.
QSize PaymentMethodTile::sizeHint() const { return {kPictureWidth + 2 * kPictureInset + 80, kTileHeight}; }

void PaymentMethodTile::paintEvent(QPaintEvent *)
{
    const Skin &skin = Skin::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on the path it draws, so the box is pulled in by half the border, 1.5 px,
    // to keep the outer half of the line from being clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(kBorder / 2.0, kBorder / 2.0, -kBorder / 2.0, -kBorder / 2.0);
    // Unselected tiles keep a faint edge: on a white sheet a white border would leave them without one.
    painter.setPen(QPen(m_selected ? skin.accent() : (hasFocus() ? skin.values().focusHighlight : kDividerColour),
                        kBorder));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(box, kTileRadius, kTileRadius);

    // Centred vertically: in a tile 70 px high the picture starts at (70 - 38) / 2 = 16.
    const QRect picture(kPictureInset, (height() - kPictureWidth) / 2, kPictureWidth, kPictureWidth);
    if (!m_picture.isNull())
        painter.drawPixmap(picture, m_picture);
    else
        paintIcon(painter, QRectF(picture), icons::kPaymentMethod, kPictureWidth, skin.accent());

    // QRect::right() is the last pixel inside the rectangle, here 20 + 38 - 1 = 57, so the text
    // starts at 57 + 10 = 67. In a tile 300 px wide that leaves 300 - 67 - 6 = 227 px for it.
    const int textLeft = picture.right() + kPictureInset / 2;
    const QRect textBox(textLeft, 0, width() - textLeft - kBorder * 2, height());
    painter.setPen(QColor(0x21, 0x21, 0x21));
    painter.setFont(textFont(kLabelSize, true));
    const QFontMetrics metrics(painter.font());
    const QString label = metrics.elidedText(m_label, Qt::ElideRight, textBox.width());
    if (!m_recommended) {
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, label);
        return;
    }
    // The two lines meet around the middle: at a height of 70 the label sits on the bottom of a
    // box ending at 39 and the mark hangs from 41. Changing one offset without the other makes
    // them overlap or drift apart.
    const QRect upper(textBox.left(), 0, textBox.width(), height() / 2 + 4);
    painter.drawText(upper, Qt::AlignBottom | Qt::AlignLeft, label);
    painter.setPen(skin.values().recommendedMark);
    painter.setFont(textFont(kNoteSize, true));
    const QRect lower(textBox.left(), height() / 2 + 6, textBox.width(), height() / 2 - 6);
    painter.drawText(lower, Qt::AlignTop | Qt::AlignLeft, translate(QStringLiteral("recommended")));
}

PaymentMethodSheet::PaymentMethodSheet(PaymentMethodChoice choice, QWidget *parent)
    : QWidget(parent), m_choice(std::move(choice))
{
    setObjectName(QStringLiteral("PaymentMethodSheet"));
    // paintEvent() draws the rounded card, so no style sheet background may be painted under it.
    setAttribute(Qt::WA_StyledBackground, false);
    setMaximumWidth(kSheetWidth);
    // Wide enough for a method's name beside its picture in the narrow window.
    setMinimumWidth(kSheetMinimumWidth);
    const Skin &skin = Skin::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kSheetPadding, kSheetPadding, kSheetPadding, kSheetPadding);
    column->setSpacing(12);

    auto *close = new IconButton(icons::kDialogClose, 24, skin.accent(), this);
    close->setObjectName(QStringLiteral("paymentMethodClose"));
    close->setAccessibleName(translate(QStringLiteral("close"), QStringLiteral("Close")));
    // Closes without a value, which choosePaymentMethod() reports as no choice.
    connect(close, &QToolButton::clicked, this, [this] { closeDialogLayer(this); });
    column->addWidget(close, 0, Qt::AlignRight);
    column->addWidget(sheetText(translate(QStringLiteral("payment_method_title")), kTitleSize, true, Qt::AlignHCenter, this));

    // This return leaves m_tiles empty and m_pay null, so payButton() gives null for a sheet
    // without methods.
    if (m_choice.methods.isEmpty()) {
        auto *empty = sheetText(translate(QStringLiteral("payment_method_empty")), kLabelSize, true, Qt::AlignHCenter, this);
        empty->setObjectName(QStringLiteral("paymentMethodEmpty"));
        column->addWidget(empty);
        return;
    }
    const QString description = translate(QStringLiteral("payment_method_desc"));
    column->addWidget(sheetText(description, kLabelSize, false,
                                isNumberedText(description) ? Qt::AlignLeft : Qt::AlignHCenter, this));

    auto *grid = new QGridLayout;
    grid->setSpacing(kTileGap);
    // Only offered methods get a tile, so a name that appears only among the recommended ones has
    // no effect.
    for (const QString &method : std::as_const(m_choice.methods)) {
        auto *tile = new PaymentMethodTile(method, m_choice.recommended.contains(method), this);
        tile->setSelected(method == m_choice.selected);
        connect(tile, &QAbstractButton::clicked, this, [this, method] { select(method); });
        // The position comes from the number of tiles made so far, so the append has to follow it.
        // With one column the tiles land at (0, 0), (1, 0), (2, 0) and so on.
        grid->addWidget(tile, int(m_tiles.size()) / kColumns, int(m_tiles.size()) % kColumns);
        m_tiles.append(tile);
    }
    column->addLayout(grid);

    m_pay = new QPushButton(translate(QStringLiteral("plan_pay")), this);
    m_pay->setObjectName(QStringLiteral("paymentMethodPay"));
    applyButtonStyle(m_pay, ButtonStyleName::Wide);
    m_pay->setDefault(true);
    // The selection is read at the click and not captured here, so later calls of select() count.
    connect(m_pay, &QPushButton::clicked, this, [this] { closeDialogLayer(this, m_choice.selected); });
    // Leaving the pay button by keyboard comes back to the last tile: focus stays inside the sheet.
    m_pay->installEventFilter(this);
    column->addWidget(m_pay);
}

void PaymentMethodSheet::select(const QString &method)
{
    m_choice.selected = method;
    for (PaymentMethodTile *tile : std::as_const(m_tiles))
        tile->setSelected(tile->method() == method);
}

// Acts only when the focus has left the sheet altogether; moving from the pay button to a tile or
// the close icon passes untouched. The call is queued so that the focus change in progress
// finishes first, and it is bound to the tile, so it is dropped if the tile is destroyed before it
// runs. The event itself is never swallowed.
bool PaymentMethodSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pay && event->type() == QEvent::FocusOut && !m_tiles.isEmpty() &&
        (!focusWidget() || !isAncestorOf(QApplication::focusWidget())))
        QMetaObject::invokeMethod(m_tiles.last(), [tile = m_tiles.last()] { tile->setFocus(Qt::TabFocusReason); },
                                  Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void PaymentMethodSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Skin::current().values().card);
    painter.drawRoundedRect(rect(), kSheetRadius, kSheetRadius);
}

QCoro::Task<std::optional<QString>> choosePaymentMethod(QWidget *context)
{
    auto *sheet = new PaymentMethodSheet(initPaymentMethodSheet());
    DialogOptions options;
    options.name = QStringLiteral("paymentMethodSheet");
    const QVariant chosen = co_await showDialogLayer(context, sheet, options);
    // The type tells the outcomes apart: the pay button hands over a string, while a close without
    // a value leaves a variant of another type.
    if (chosen.metaType().id() != QMetaType::QString)
        co_return std::nullopt;
    co_return chosen.toString();
}

}  // namespace mirrow::app
