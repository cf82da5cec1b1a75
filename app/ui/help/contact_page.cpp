/*
 * Shows the configured contact entries as a wrapping grid of painted tiles. The first show builds
 * the frame, the scroll view and the tile flow, then fills the flow with freshly made tiles; a
 * change of language, user or menu lists fills it again. The flow uses one routine both to measure
 * its height and to place the tiles, so the two agree. A tap goes to the route opener directly,
 * except for signing out, which first waits for an answer in a dialog.
 */
#include "contact_page.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <utility>

#include "api/session/user_model.h"
#include "core/config/version_rules.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/router/app_navigation.h"
#include "core/router/store_providers.h"
#include "ui/menus/menu_lists.h"
#include "ui/shell/dialogs/confirm_dialog.h"
#include "ui/shell/shell_dependencies.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/shell/widgets/scroll_hint_view.h"
#include "ui/shell/widgets/shown_items.h"

namespace mirrow::app {
namespace {

constexpr int kTileSquare = 75;      // px
constexpr int kTileBorder = 5;       // px
constexpr int kTileIcon = 40;        // px
constexpr int kTileMargin = 15;      // px around a tile
constexpr int kTitleGap = 5;         // px
constexpr int kFillerBoxes = 4;
constexpr double kDefaultTileWidth = 120;
constexpr double kDefaultRowGap = 30;
constexpr double kDefaultTitleSize = 16;

bool productSkinShown() { return dynamic_cast<const ProductSkin *>(&Skin::current()) != nullptr; }

QString tileTitle(const MenuItem &item)
{
    const QString title = item.value(QStringLiteral("title")).toString();
    return translate(title, title);
}

}  // namespace

ContactTile::ContactTile(const MenuItem &item, int width, QWidget *parent)
    : QAbstractButton(parent), m_item(item), m_width(width)
{
    setObjectName(QStringLiteral("contactTile"));
    const QVariant colour = item.value(QStringLiteral("color"));
    // The number is read as ARGB with its alpha kept: 0xFF2196F3 is an opaque blue, while
    // 0x002196F3 would be fully transparent. Without a colour the skin's accent is used.
    m_colour = colour.isValid() && !colour.isNull() ? QColor::fromRgba(colour.value<quint32>()) : Skin::current().accent();
    // Only a `valid_route` that is present and false blocks the tile; an item without the key can
    // be opened.
    m_opens = !(item.contains(QStringLiteral("valid_route")) && !item.value(QStringLiteral("valid_route")).toBool());
    setText(tileTitle(item));
    const double size = item.contains(QStringLiteral("font_size")) ? item.value(QStringLiteral("font_size")).toDouble()
                                                                    : kDefaultTitleSize;
    setFont(textFont(int(size), true));
    setCursor(m_opens ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(text());
    // Measured after setFont, because fontMetrics follows the widget's font. The wrapped height is
    // kept for both sizeHint and paintEvent, so text, font or width must not change later without
    // measuring again.
    const QRect lines = fontMetrics().boundingRect(QRect(0, 0, m_width, 1000), Qt::AlignHCenter | Qt::TextWordWrap, text());
    m_titleHeight = lines.height();
}

QSize ContactTile::sizeHint() const { return QSize(m_width, kTileSquare + kTitleGap + m_titleHeight); }

void ContactTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square((width() - kTileSquare) / 2.0, 0, kTileSquare, kTileSquare);
    // A pen is centred on its path, so the outline is drawn in by half the border, 2.5 px on each
    // side. The 5 px stroke on the 70 px shape then ends exactly at the 75 px square instead of
    // being cut off at the widget's top edge.
    const QRectF outline = square.adjusted(kTileBorder / 2.0, kTileBorder / 2.0, -kTileBorder / 2.0, -kTileBorder / 2.0);
    const bool product = productSkinShown();
    painter.setPen(QPen(m_colour, kTileBorder));
    painter.setBrush(product ? QBrush(Qt::white) : QBrush(Qt::NoBrush));
    if (product)
        painter.drawEllipse(outline);
    else
        painter.drawRoundedRect(outline, 12, 12);
    if (isDown() && m_opens) {
        QColor press = m_colour;
        press.setAlphaF(0.2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(press);
        if (product)
            painter.drawEllipse(outline);
        else
            painter.drawRoundedRect(outline, 8, 8);
    }
    const QVariant icon = m_item.value(QStringLiteral("icon"));
    if (icon.isValid() && !icon.isNull())
        paintIcon(painter, square, char32_t(icon.toUInt()), kTileIcon, m_colour);
    painter.setPen(Skin::current().textColour());
    painter.setFont(font());
    painter.drawText(QRectF(0, kTileSquare + kTitleGap, width(), m_titleHeight), Qt::AlignHCenter | Qt::TextWordWrap, text());
}

TileFlow::TileFlow(int slotWidth, int rowGap, QWidget *parent) : QWidget(parent), m_slotWidth(slotWidth), m_rowGap(rowGap)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Takes the tiles over as children and discards the former ones, so the new list must not contain
// a widget from the old one: it would be deleted too.
void TileFlow::setTiles(const QList<QWidget *> &tiles)
{
    // Later: a tapped tile may be among them, still inside its own click.
    for (QWidget *old : std::as_const(m_tiles)) {
        old->hide();
        old->deleteLater();
    }
    m_tiles = tiles;
    for (QWidget *tile : m_tiles) {
        tile->setParent(this);
        // A child added to a parent that is already visible stays hidden until it is shown.
        tile->show();
    }
    updateGeometry();
    // Placed at once, as a new set of tiles need not change the flow's size and so may bring no
    // resize event.
    arrange(width(), true);
}

// Lays the tiles out for `width` and returns the total height; widgets move only when `place` is
// true. The space left over is split into equal gaps before, between and after the columns. With
// 150 px slots and a width of 700, four fit, 100 px remain and each gap is 20, so the 120 px tiles
// start at x = 35, 205, 375 and 545. A width below one slot still gives one column, with no gap.
int TileFlow::arrange(int width, bool place) const
{
    // Four empty slots after the last tile keep a short last row on the columns of the rows above.
    const int slotCount = int(m_tiles.size()) + kFillerBoxes;
    const int perRow = std::max(1, width / std::max(1, m_slotWidth));
    const int spare = std::max(0, width - perRow * m_slotWidth);
    const int gap = spare / (perRow + 1);
    int y = 0;
    for (int first = 0; first < slotCount; first += perRow) {
        int rowHeight = 0;
        for (int i = first; i < std::min(first + perRow, int(m_tiles.size())); ++i)
            rowHeight = std::max(rowHeight, m_tiles[i]->sizeHint().height() + 2 * kTileMargin);
        // Leaves before a row without tiles could add another row gap to the height.
        if (first >= m_tiles.size())
            break;
        for (int i = first; i < std::min(first + perRow, int(m_tiles.size())); ++i) {
            const int column = i - first;
            const int x = gap + column * (m_slotWidth + gap) + kTileMargin;
            if (place)
                m_tiles[i]->setGeometry(x, y + kTileMargin, m_slotWidth - 2 * kTileMargin, m_tiles[i]->sizeHint().height());
        }
        y += rowHeight + m_rowGap;
    }
    // The last row has no gap after it. Two rows of 100 px tiles with a 30 px gap give 130 + 30 +
    // 130 = 290, and no tiles give 0 rather than -30.
    return std::max(0, y - m_rowGap);
}

int TileFlow::heightForWidth(int width) const { return arrange(width, false); }
QSize TileFlow::sizeHint() const { return QSize(m_slotWidth * 3, arrange(m_slotWidth * 3, false)); }

void TileFlow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(width(), true);
}

ContactPage::ContactPage(TourRequests &tours, QWidget *parent) : QWidget(parent), m_tours(tours)
{
    setObjectName(QStringLiteral("ContactPage"));
}

QList<ContactTile *> ContactPage::tiles() const
{
    QList<ContactTile *> shown;
    if (m_flow)
        for (ContactTile *tile : m_flow->findChildren<ContactTile *>())
            if (!tile->isHidden())
                shown.append(tile);
    return shown;
}

void ContactPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later shows stop here; otherwise each would build another frame and connect the signals
    // again.
    if (m_started)
        return;
    m_started = true;
    const int tileWidth = int(configNumber(QStringLiteral("contact_menu_width"), kDefaultTileWidth));
    const int rowGap = int(configNumber(QStringLiteral("contact_menu_vertical_padding"), kDefaultRowGap));
    m_flow = new TileFlow(tileWidth + 2 * kTileMargin, rowGap);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("contactTiles"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 12);
    column->addWidget(m_flow);
    // The stretch takes the spare height, keeping a few tiles at the top.
    column->addStretch(1);
    m_scroll = new ScrollHintView(content);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#contactTiles { background: transparent; }"));

    PageFrameConfig config;
    config.body = m_scroll;
    config.titleText = translate(QStringLiteral("contact_title"));
    auto *frame = new PageFrame(std::move(config), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    fill();
    const auto redraw = [this, frame] {
        if (auto *title = frame->findChild<QLabel *>(QStringLiteral("appBarTitle")))
            title->setText(translate(QStringLiteral("contact_title")));
        fill();
    };
    connect(&localeModelOf(this), &Listenable::changed, this, redraw);
    if (UserModel *users = readStore<UserModel>(this))
        connect(users, &Listenable::changed, this, redraw);
    connect(&menuListsChanged(), &Listenable::changed, this, redraw);
    m_tours.showProductTour(QStringLiteral("contact"));
}

// Makes the whole set of tiles anew, so changed titles, colours and visible items are picked up
// together. Needs m_flow, which the first show creates.
void ContactPage::fill()
{
    const int tileWidth = int(configNumber(QStringLiteral("contact_menu_width"), kDefaultTileWidth));
    QList<QWidget *> tiles;
    for (const MenuItem &item : shownItems(contactMenus())) {
        auto *tile = new ContactTile(item, tileWidth);
        if (tile->opens())
            connect(tile, &QAbstractButton::clicked, this, [this, item] { openTile(item); });
        tiles.append(tile);
    }
    m_flow->setTiles(tiles);
}

void ContactPage::openTile(const MenuItem &item)
{
    const QString route = item.value(QStringLiteral("route")).toString();
    QWidget *root = rootNavigatorKey().currentContext();
    if (route != QLatin1String("logout")) {
        openRoute(route, root ? root : this);
        return;
    }
    // The configuration can put any action on a tile: signing out is asked for first.
    ConfirmDialogConfig config;
    config.title = translate(QStringLiteral("logout_confirm_title"));
    config.showCancel = true;
    // Guarded because the page or navigator can go away while the dialog is open.
    QPointer<QWidget> context(root ? root : this);
    // The lambda captures nothing on purpose: its coroutine outlives this function, and captures
    // would die with the lambda object, whereas parameters are kept in the coroutine's own frame.
    const auto ask = [](QPointer<QWidget> asking, ConfirmDialogConfig question) -> QCoro::Task<> {
        const QVariant answer = co_await showConfirmDialog(asking, std::move(question));
        // An empty answer converts to false, so only an explicit yes signs out.
        if (asking && answer.toBool())
            openRoute(QStringLiteral("logout"), asking);
    };
    detach(ask(context, std::move(config)));
}

// Runs a bare item through the same normalisation as menu items and reads the link from the
// result. If "telegram" comes back still as "telegram", empty or not marked external, no link was
// configured and the result is none.
std::optional<QString> configuredContactEntryLink(const QString &entry)
{
    MenuItem item{{QStringLiteral("route"), entry}};
    normalizeMenuItem(item);
    const QString route = item.value(QStringLiteral("route")).toString();
    if (!item.value(QStringLiteral("external")).toBool() || route == entry || route.isEmpty())
        return std::nullopt;
    return route;
}

}  // namespace mirrow::app
