/*
 * Draws one row at a time straight from the row struct that the model hands over as a pointer
 * through its row role. The height comes from `rowHeight`, which counts the same detail lines that
 * `paint` later draws, so the two must change together. Flags are fetched through the callback
 * given at construction, and group rows get a chevron that turns with the view's open state.
 */
#include "node_list_delegate.h"

#include <QPainter>
#include <QPainterPath>

#include "node_list_model.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/widgets/kit_helpers.h"

namespace mirrow::app {
namespace {

// Row metrics in logical pixels.
constexpr int kRowHeight = 52;
constexpr int kDividerHeight = 17;
constexpr int kFlagHeight = 30;
constexpr int kFlagBox = 42;
constexpr int kInset = 12;
constexpr int kTitleSize = 15;
constexpr int kDetailSize = 12;
constexpr int kDetailLine = 16;
constexpr int kChevronSize = 20;
// A selected row's fill: the accent, faint.
constexpr int kSelectedAlpha = 46;
// The diagnostics are quieter than the title.
constexpr double kDetailOpacity = 0.7;
// A disabled node's title: amber when it is the chosen one, red otherwise.
const QColor kDisabledSelected(0xFB, 0xC0, 0x2D);
const QColor kDisabled(0xF4, 0x43, 0x36);
// Collapse and expand marks.
constexpr char32_t kExpandMore = icons::kChevronRight;

// The model stores the pointer as `const void *`, so it must be read back as exactly that type
// before the cast. An index without a row yields an empty variant and so null, which both callers
// check.
const NodeListRow *rowOf(const QModelIndex &index)
{
    return static_cast<const NodeListRow *>(index.data(NodeListModel::kRowRole).value<const void *>());
}

}  // namespace

NodeListDelegate::NodeListDelegate(FlagSource flags, QObject *parent)
    : QStyledItemDelegate(parent), m_flags(std::move(flags))
{
}

// Only node rows have detail lines, so groups and regions stay at 52, while a node with three
// lines takes 52 + 3 * 16 = 100. The first call for a row also makes its detail text.
int NodeListDelegate::rowHeight(const NodeListRow &row)
{
    if (row.kind == NodeRowKind::Divider)
        return kDividerHeight;
    return kRowHeight + int(row.details().size()) * kDetailLine;
}

QSize NodeListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const NodeListRow *row = rowOf(index);
    return QSize(option.rect.width(), row ? rowHeight(*row) : kRowHeight);
}

void NodeListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const NodeListRow *row = rowOf(index);
    if (!row)
        return;
    const SkinValues &skin = Skin::current().values();
    const QRect box = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (row->kind == NodeRowKind::Divider) {
        painter->setPen(QPen(kDividerColour, 1));
        const int y = box.center().y();
        painter->drawLine(box.left() + kInset, y, box.right() - kInset, y);
        painter->restore();
        return;
    }
    // The marking comes from the row's own flag, not from the view's selection state.
    if (row->selected) {
        QColor fill = skin.accent;
        fill.setAlpha(kSelectedAlpha);
        QPainterPath path;
        path.addRoundedRect(QRectF(box.adjusted(4, 2, -4, -2)), kCornerRadius8, kCornerRadius8);
        painter->fillPath(path, fill);
    }

    // The head keeps the plain row height even when details make the row taller, so flag, title
    // and chevron stay level with the title.
    const QRect head(box.left(), box.top(), box.width(), kRowHeight);
    const QRect flagBox(head.left() + kInset, head.top() + (kRowHeight - kFlagHeight) / 2, kFlagBox, kFlagHeight);
    const QPixmap flag = m_flags ? m_flags(row->flagRegion, kFlagHeight) : QPixmap();
    if (!flag.isNull()) {
        // The device-independent size takes the pixmap's pixel ratio into account; raw pixel sizes
        // would put a high-density flag off centre.
        const QSizeF size = flag.deviceIndependentSize();
        const QPointF at(flagBox.left() + (flagBox.width() - size.width()) / 2,
                         flagBox.top() + (flagBox.height() - size.height()) / 2);
        painter->drawPixmap(at, flag);
    }

    QColor titleColour = skin.text;
    if (row->kind == NodeRowKind::Node && row->disabledNode)
        titleColour = row->selected ? kDisabledSelected : kDisabled;
    QFont titleFont = option.font;
    titleFont.setPixelSize(kTitleSize);
    titleFont.setWeight(row->isGroup() ? QFont::DemiBold : QFont::Normal);
    painter->setFont(titleFont);
    painter->setPen(titleColour);
    // Measured from the flag's box, not from the picture, so titles line up even when a flag is
    // missing or narrow.
    const int textLeft = flagBox.right() + kInset;
    const int textRight = head.right() - kInset - (row->isGroup() ? kChevronSize + 4 : 0);
    // A very narrow row could make the width negative, hence the floor of 0.
    const QRect titleBox(textLeft, head.top(), std::max(0, textRight - textLeft), kRowHeight);
    const QString title = painter->fontMetrics().elidedText(row->title, Qt::ElideRight, titleBox.width());
    painter->drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft, title);

    if (row->isGroup()) {
        const QRectF chevron(head.right() - kInset - kChevronSize, head.top() + (kRowHeight - kChevronSize) / 2.0,
                             kChevronSize, kChevronSize);
        // Moving the origin to the chevron's centre, rotating and moving back turns the mark in
        // place. The inner save and restore keep the rotation away from the details drawn next.
        painter->save();
        painter->translate(chevron.center());
        painter->rotate(option.state & QStyle::State_Open ? 90 : 0);
        painter->translate(-chevron.center());
        paintIcon(*painter, chevron, kExpandMore, kChevronSize, skin.text);
        painter->restore();
    }

    if (!row->details().isEmpty()) {
        QFont detailFont = option.font;
        detailFont.setPixelSize(kDetailSize);
        painter->setFont(detailFont);
        QColor quiet = skin.text;
        quiet.setAlphaF(float(kDetailOpacity));
        // The first line starts 43 px below the row's top, in the space under the centred title.
        // With two lines the text ends at 43 + 32 = 75 of a row 84 high, leaving 9 px below.
        int y = head.bottom() - 8;
        for (const NodeDetailLine &line : row->details()) {
            painter->setPen(line.alert ? kDisabled : quiet);
            const QRect lineBox(textLeft, y, titleBox.width(), kDetailLine);
            painter->drawText(lineBox, Qt::AlignVCenter | Qt::AlignLeft,
                              painter->fontMetrics().elidedText(line.text, Qt::ElideRight, lineBox.width()));
            y += kDetailLine;
        }
    }
    painter->restore();
}

}  // namespace mirrow::app
