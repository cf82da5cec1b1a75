/*
 * Shows the signed-in user's point activities in a table and fetches them when there is an account
 * to ask for. The page reads the user model from its store, and each account change runs
 * lookAtAccount, which may start a load and then has showHistory pass the user model's list to the
 * table model. The table model turns JSON entries into texts row by row on demand, and the
 * delegate fits, shapes and paints those texts itself. The pill's geometry is worked out in one
 * place for both painting and the tap test, so what is drawn and what reacts stay together.
 */
#include "points_history_page.h"

#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include "api/account/points_actions.h"
#include "api/api_client.h"
#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "core/router/store_providers.h"
#include "referral_values.h"
#include "text/plain_text.h"
#include "ui/account/ask_guest_to_sign_in.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/shell/widgets/shaped_text.h"

namespace mirrow::app {
namespace {

// The freshness check in lookAtAccount and the in-flight test in showHistory both look the section
// up under this name, so the two share one key.
const QString kHistorySectionName = QStringLiteral("share_history");
constexpr int kCellSide = 15;
constexpr int kCellTopBottom = 10;
constexpr int kPillGap = 4;
constexpr int kPillSideInset = 8;
constexpr int kPillTopBottom = 3;
constexpr int kPillRadius = 20;
constexpr int kPillIconSize = 13;
constexpr int kPillTextSize = 12;
constexpr int kHistoryTextSize = 16;
// Rows in a little smaller type than the header, so an activity reads whole on a narrow window.
constexpr int kHistoryRowTextSize = 14;
constexpr char32_t kPillIcon = 0xEF2D;
const QColor kHistoryProgressBlue = QColor::fromRgba(0xFF40C4FF);
// Cell texts kept shaped: a few screens of rows, so a long history keeps no text per row.
constexpr qsizetype kKeptCellTexts = 192;

QFont pillFont() { return textFont(kPillTextSize, true); }

// `text` broken into at most `lines` lines of `width`, the last one cut with an ellipsis when the rest does
// not fit: an activity uses the room its row has before it gives up words.
QString wrappedText(const QString &text, const QFont &font, int width, int lines)
{
    const QFontMetrics metrics(font);
    // Text that fits, or that may take one line only, skips the layout; elidedText returns a
    // fitting text unchanged.
    if (lines <= 1 || metrics.horizontalAdvance(text) <= width)
        return metrics.elidedText(text, Qt::ElideRight, width);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList shown;
    for (int index = 0; index < lines; ++index) {
        QTextLine line = layout.createLine();
        // The text ran out before its lines did, so fewer lines come back.
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last allowed line is not taken as the layout broke it but runs from its start to the
        // end of the text, so the ellipsis shows that words are missing. With two lines, the first
        // keeps its own break and the second holds all the rest, cut only if that is wider than
        // `width`.
        if (index == lines - 1) {
            shown.append(metrics.elidedText(text.mid(line.textStart()).trimmed(), Qt::ElideRight, width));
            break;
        }
        shown.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return shown.join(QLatin1Char('\n'));
}
// Used by pillRect and by the row height in showHistory; both need the same sum, or the pill would
// not fit its row.
int pillHeight() { return QFontMetrics(pillFont()).height() + 2 * kPillTopBottom; }

}  // namespace

PointsHistoryModel::PointsHistoryModel(QObject *parent) : QAbstractTableModel(parent) {}

// The kept texts are indexed by row, so they are replaced together with the entries and start out
// empty. Both happen inside the reset, which tells the view to drop its indexes.
void PointsHistoryModel::setEntries(QList<QJsonObject> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    m_texts = QList<std::optional<Texts>>(m_entries.size());
    // One entry with a card is enough to make the rows tall enough for a pill, since showHistory
    // sets a single row height. A card given as a number counts as well, because it is tested as
    // text; missing, null and empty values do not.
    m_anyCard = std::any_of(m_entries.begin(), m_entries.end(), [](const QJsonObject &entry) {
        const QJsonValue card = entry.value(QLatin1String("cardno"));
        return !card.isUndefined() && !card.isNull() && !card.toVariant().toString().isEmpty();
    });
    endResetModel();
}

// showHistory replaces the entries only when they differ, which a language change does not bring
// about, so the texts are dropped here. The reset also makes the view ask for the header labels
// again.
void PointsHistoryModel::retranslate()
{
    beginResetModel();
    m_texts = QList<std::optional<Texts>>(m_entries.size());
    endResetModel();
}

int PointsHistoryModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_entries.size()); }
int PointsHistoryModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

// Fills the row's slot on first use, which is why the list is mutable. `row` must be in range, as
// data checks beforehand, and the reference holds only until setEntries or retranslate replaces
// the list.
const PointsHistoryModel::Texts &PointsHistoryModel::textsOf(int row) const
{
    std::optional<Texts> &slot = m_texts[row];
    if (!slot) {
        const QJsonObject &entry = m_entries.at(row);
        const HistoryActivity activity = historyActivityOf(entry);
        slot = Texts{historyDateText(entry), activity.text, historyPointsText(entry), activity.cardNumber, activity.pillText};
    }
    return *slot;
}

QVariant PointsHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Texts &texts = textsOf(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        if (index.column() == DateColumn)
            return role == Qt::DisplayRole ? texts.date : QVariant();
        if (index.column() == PointsColumn)
            return role == Qt::DisplayRole ? texts.points : QVariant();
        // Qt guesses whether a tooltip is rich text, so the tooltip takes the converted form,
        // while the cell takes the activity as it is.
        return role == Qt::ToolTipRole ? text::plainForRichSurface(texts.activity) : texts.activity;
    case Qt::FontRole:
        return textFont(kHistoryRowTextSize, true);
    case Qt::TextAlignmentRole:
        return index.column() == PointsColumn ? QVariant(Qt::AlignRight | Qt::AlignTop) : QVariant(Qt::AlignLeft | Qt::AlignTop);
    case CardNumberRole:
        return texts.card;
    case PillTextRole:
        return texts.pill;
    default:
        return {};
    }
}

QVariant PointsHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        // In the order of the Column enum: section 2, PointsColumn, is labelled by
        // history_balance.
        static const char *const kKeys[] = {"history_date", "history_activity", "history_balance"};
        return section >= 0 && section < ColumnCount ? translate(QString::fromLatin1(kKeys[section])) : QVariant();
    }
    if (role == Qt::FontRole)
        return textFont(kHistoryTextSize, true);
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignCenter);
    return {};
}

// Static and free of painting, so eventFilter can test a tap against the very rectangle paint
// fills. The width is 8 + 13 + 4 + text + 8, so a 60 pixel text gives 93, cut to the cell's inner
// width in a narrow column. The top lies one row-font line and a 4 pixel gap below the inner top.
QRect HistoryActivityDelegate::pillRect(const QRect &cell, const QModelIndex &index)
{
    const QString text = index.data(PointsHistoryModel::PillTextRole).toString();
    if (index.data(PointsHistoryModel::CardNumberRole).toString().isEmpty())
        return {};
    const int width = kPillSideInset * 2 + kPillIconSize + 4 + QFontMetrics(pillFont()).horizontalAdvance(text);
    const QRect inner = cell.adjusted(kCellSide, kCellTopBottom, -kCellSide, -kCellTopBottom);
    const int top = inner.top() + QFontMetrics(textFont(kHistoryRowTextSize, true)).height() + kPillGap;
    return QRect(inner.left(), top, std::min(width, inner.width()), pillHeight());
}

namespace {

// The room a cell's text has and the lines it may take there: an activity without a card's pill below it
// may take the lines its row has room for, any other cell one line.
struct CellRoom {
    QRect inner;
    int lines;
};

CellRoom cellRoom(const QRect &cell, const QModelIndex &index, const QFont &font)
{
    const QRect inner = cell.adjusted(kCellSide, kCellTopBottom, -kCellSide, -kCellTopBottom);
    const bool wraps = index.column() == PointsHistoryModel::ActivityColumn &&
                       index.data(PointsHistoryModel::CardNumberRole).toString().isEmpty();
    // Rows without a card gain from the height kept for pills. With a row font 17 high and a pill
    // 21 high, a list holding a card has rows of 17 + 20 + 4 + 21 = 62, so 42 inside and, at a
    // line spacing of 17, two lines. The inner maximum avoids a division by zero, the outer one
    // keeps at least one line.
    const int lines = wraps ? std::max(1, inner.height() / std::max(1, QFontMetrics(font).lineSpacing())) : 1;
    return {inner, lines};
}

}  // namespace

struct HistoryActivityDelegate::CellText {
    QFont font;
    QString shown;
    ShapedText shaped;
};

// Repeats paint's fitting without the kept texts, from the same cellRoom and wrappedText, so its
// result matches what is drawn.
QString HistoryActivityDelegate::shownText(const QRect &cell, const QModelIndex &index)
{
    const QFont font = textFont(kHistoryRowTextSize, true);
    const CellRoom room = cellRoom(cell, index, font);
    return wrappedText(index.data().toString(), font, room.inner.width(), room.lines);
}

std::shared_ptr<HistoryActivityDelegate::CellText> HistoryActivityDelegate::cellText(const CellKey &key,
                                                                                      const QFont &font) const
{
    // The subscript inserts an empty pointer for a new key, which the test below fills. The font
    // is not part of the key: a text kept in another font is replaced, together with its shaping.
    std::shared_ptr<CellText> &kept = m_cells[key];
    if (!kept || kept->font != font) {
        kept = std::make_shared<CellText>();
        kept->font = font;
        // A pill's zero lines keep its key apart from a cell showing the same words at the same
        // width, so the two fonts do not keep replacing each other's entry.
        kept->shown = key.lines > 0 ? wrappedText(key.text, font, key.width, key.lines)
                                    : QFontMetrics(font).elidedText(key.text, Qt::ElideRight, key.width);
    }
    // Copied out first, because clear() would leave `kept` dangling. The 193rd key empties the
    // store, and the text just asked for is put back as its only entry.
    std::shared_ptr<CellText> found = kept;
    // Dropped all at once past a few screens' worth: the rows scrolled away are not asked for again soon.
    if (m_cells.size() > kKeptCellTexts) {
        m_cells.clear();
        m_cells.insert(key, found);
    }
    return found;
}

// Draws the whole cell without calling the base class. The painter is shared between cells, hence
// the save at the top and a restore on both ways out.
void HistoryActivityDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const QColor textColour = Skin::current().textColour();
    const QRect inner = option.rect.adjusted(kCellSide, kCellTopBottom, -kCellSide, -kCellTopBottom);
    const QFont font = textFont(kHistoryRowTextSize, true);
    painter->setFont(font);
    painter->setPen(textColour);
    const QFontMetrics metrics(font);
    const CellRoom room = cellRoom(option.rect, index, font);
    const std::shared_ptr<CellText> text = cellText({index.data().toString(), room.inner.width(), room.lines}, font);
    // Every cell's text stands on the row's first line, so the three columns read across.
    const Qt::Alignment along = index.column() == PointsHistoryModel::PointsColumn ? Qt::AlignRight : Qt::AlignLeft;
    // One line feed per extra line: two shown lines need the font's height plus one line spacing.
    const int textHeight = metrics.height() + metrics.lineSpacing() * int(text->shown.count(QLatin1Char('\n')));
    text->shaped.draw(*painter, QRect(inner.left(), inner.top(), inner.width(), textHeight), along | Qt::AlignTop,
                      text->shown);
    if (index.column() != PointsHistoryModel::ActivityColumn) {
        painter->restore();
        return;
    }

    const QRect pill = pillRect(option.rect, index);
    if (!pill.isEmpty()) {
        QColor accent = Skin::current().accent();
        QColor fill = accent;
        fill.setAlphaF(0.12);
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Half the pill's height caps the radius: at 21 high it is 10.5 rather than 20, which
        // gives fully round ends.
        path.addRoundedRect(QRectF(pill), std::min<qreal>(kPillRadius, pill.height() / 2.0), std::min<qreal>(kPillRadius, pill.height() / 2.0));
        painter->fillPath(path, fill);
        const QRect iconBox(pill.left() + kPillSideInset, pill.center().y() - kPillIconSize / 2, kPillIconSize, kPillIconSize);
        paintIcon(*painter, QRectF(iconBox), kPillIcon, kPillIconSize, accent);
        const QFont pillTextFont = pillFont();
        painter->setFont(pillTextFont);
        painter->setPen(accent);
        // Mirrors the sum in pillRect: 25 pixels off the left for inset, icon and gap, 8 off the
        // right. What remains is the measured text width, so the text is cut only where the pill
        // itself was narrowed.
        const QRect textBox = pill.adjusted(kPillSideInset + kPillIconSize + 4, 0, -kPillSideInset, 0);
        const std::shared_ptr<CellText> pillText =
            cellText({index.data(PointsHistoryModel::PillTextRole).toString(), textBox.width(), 0}, pillTextFont);
        pillText->shaped.draw(*painter, textBox, Qt::AlignLeft | Qt::AlignVCenter, pillText->shown);
    }
    painter->restore();
}

// The widths count for the date and points columns, which resize to their contents; one average
// character is added as slack. Row heights do not come from here, since the vertical header is
// fixed and showHistory sets its section size.
QSize HistoryActivityDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const QFontMetrics metrics(textFont(kHistoryRowTextSize, true));
    if (index.column() != PointsHistoryModel::ActivityColumn)
        return QSize(2 * kCellSide + metrics.horizontalAdvance(index.data().toString()) + metrics.averageCharWidth(),
                     metrics.height() + 2 * kCellTopBottom);
    int height = metrics.height() + 2 * kCellTopBottom;
    if (!index.data(PointsHistoryModel::CardNumberRole).toString().isEmpty())
        height += kPillGap + pillHeight();
    // Asks for little width: the column takes the room the date and points columns leave.
    return QSize(2 * kCellSide + metrics.averageCharWidth() * 8, height);
}

PointsHistoryPage::PointsHistoryPage(QWidget *parent) : QWidget(parent), m_model(new PointsHistoryModel(this))
{
    setObjectName(QStringLiteral("pointsHistoryPage"));
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("pointsHistoryBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 20, 0, 20);
    column->setSpacing(0);

    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("pointsHistoryTable"));
    m_table->setModel(m_model);
    // setItemDelegate takes no ownership, so the table is made the parent and deletes the delegate
    // with itself.
    m_table->setItemDelegate(new HistoryActivityDelegate(m_table));
    m_table->setShowGrid(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->verticalHeader()->hide();
    m_table->setWordWrap(false);
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionResizeMode(PointsHistoryModel::DateColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(PointsHistoryModel::ActivityColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(PointsHistoryModel::PointsColumn, QHeaderView::ResizeToContents);
    header->setHighlightSections(false);
    // Column widths come from the rows on screen, not from every row of a long history.
    header->setResizeContentsPrecision(64);
    // A single row height, set in showHistory, spares the view from asking sizeHint for each row
    // of a long list.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    const QString colour = cssColour(Skin::current().textColour());
    // The paddings repeat the delegate's insets, so the header sections keep the same margins as
    // the cells.
    m_table->setStyleSheet(QStringLiteral("QTableView { background: transparent; color: %1; }"
                                          " QTableView::item { padding: %2px %3px; }"
                                          " QHeaderView { background: transparent; }"
                                          " QHeaderView::section { background: transparent; color: %1; border: none;"
                                          " padding: %2px %3px; }")
                               .arg(colour)
                               .arg(kCellTopBottom)
                               .arg(kCellSide));
    // Mouse events of an item view arrive at its viewport, and a pill is only painted, not a
    // widget with a click of its own.
    m_table->viewport()->installEventFilter(this);
    m_table->viewport()->setAutoFillBackground(false);

    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("pointsHistoryProgress"));
    // An empty range makes a busy bar, since the fetch reports no progress to show.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    m_progress->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: transparent; }"
                                             " QProgressBar::chunk { background: %1; }")
                                  .arg(cssColour(kHistoryProgressBlue)));
    m_progress->hide();
    // The bar lies over the table's top edge, just under its header row.
    m_progress->setParent(m_table);
    column->addWidget(m_table, 1);

    m_frame = new PageFrame({.body = body, .titleText = translate(QStringLiteral("history_title"))});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    connect(&LocaleModel::instance(), &Listenable::changed, this, [this] {
        if (auto *title = m_frame->findChild<QLabel *>(QStringLiteral("appBarTitle")))
            title->setText(translate(QStringLiteral("history_title")));
        m_model->retranslate();
    });
    // Queued, so the store is looked up after the constructor has returned and the caller can have
    // placed the page in its widget tree. Until then m_users is null.
    QMetaObject::invokeMethod(this, &PointsHistoryPage::attachStores, Qt::QueuedConnection);
}

void PointsHistoryPage::attachStores()
{
    m_users = readStore<UserModel>(this);
    if (m_users)
        connect(m_users, &Listenable::changed, this, &PointsHistoryPage::lookAtAccount);
    // Called once by hand, since the signal reports only later changes. Without a user model the
    // page counts as a guest's.
    lookAtAccount();
}

void PointsHistoryPage::lookAtAccount()
{
    const bool signedIn = m_users && m_users->isSignedIn();
    // Rises on a change from guest to signed in and stays up until a load starts. Opening signed
    // in counts as such a change, because m_historyWasSignedIn starts false; a second notice while
    // still signed in does not raise it again.
    m_historyNeedsLoad = m_historyNeedsLoad || (!m_historyWasSignedIn && signedIn);
    m_historyWasSignedIn = signedIn;
    if (signedIn) {
        const std::shared_ptr<ApiClient> api = m_users->services().api;
        NeedsRefreshOptions ask;
        ask.useServerMark = false;
        if (m_historyNeedsLoad && api && api->needsRefresh(kHistorySectionName, ask)) {
            // Lowered before the load starts, because the coroutine runs at once up to its first
            // wait, and a notice sent meanwhile comes back into lookAtAccount. When needsRefresh
            // says no, the flag stays up and the next notice asks again.
            m_historyNeedsLoad = false;
            detach(loadHistory());
        }
    } else {
        askGuestToSignIn(this);
    }
    showHistory();
}

// Needs m_users set, which the signed-in test in lookAtAccount ensures. The page may be closed
// during the wait, so `self` is checked before the page is touched again.
QCoro::Task<> PointsHistoryPage::loadHistory()
{
    QPointer<PointsHistoryPage> self(this);
    QPointer<UserModel> users = m_users;
    // Queued to run from the event loop, once the refresh below has been entered and its in-flight
    // mark can be seen.
    QMetaObject::invokeMethod(this, &PointsHistoryPage::showHistory, Qt::QueuedConnection);
    co_await refreshPointsHistory(*users);
    // A failed fetch notifies nobody; the bar still has to go.
    if (self)
        self->showHistory();
}

void PointsHistoryPage::showHistory()
{
    const std::shared_ptr<ApiClient> api = m_users ? m_users->services().api : nullptr;
    const bool loading = api && api->marks().isInFlight(kHistorySectionName);
    // Equal lists are left alone: a reset would throw away the worked-out texts for nothing.
    if (m_users && m_users->pointsHistory() != m_model->entries()) {
        m_model->setEntries(m_users->pointsHistory());
        const QFontMetrics metrics(textFont(kHistoryRowTextSize, true));
        const int rowHeight = metrics.height() + 2 * kCellTopBottom + (m_model->anyCard() ? kPillGap + pillHeight() : 0);
        m_table->verticalHeader()->setDefaultSectionSize(rowHeight);
    }
    const int headerHeight = m_table->horizontalHeader()->height();
    // The bar is in no layout, so it is placed by hand here and again when the viewport is
    // resized.
    m_progress->setGeometry(0, headerHeight, m_table->width(), m_progress->height());
    m_progress->setVisible(loading);
    m_progress->raise();
}

// A row outside the model yields an invalid index, whose data is empty, so it is ignored like a
// row without a card.
void PointsHistoryPage::openCardOf(int row)
{
    const QString card = m_model->index(row, PointsHistoryModel::ActivityColumn).data(PointsHistoryModel::CardNumberRole).toString();
    if (card.isEmpty())
        return;
    openRoute(QStringLiteral("giftCode"), this, {.params = QVariantMap{{QStringLiteral("card_no"), card}}});
}

bool PointsHistoryPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        const QModelIndex index = m_table->indexAt(at);
        // The click position and visualRect are both in viewport coordinates, so they can be
        // compared directly. Only a release on the pill is consumed; one elsewhere in the cell
        // goes on to the table.
        if (index.isValid() && index.column() == PointsHistoryModel::ActivityColumn &&
            HistoryActivityDelegate::pillRect(m_table->visualRect(index), index).contains(at)) {
            openCardOf(index.row());
            return true;
        }
    }
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        m_progress->setGeometry(0, m_table->horizontalHeader()->height(), m_table->width(), m_progress->height());
    return QWidget::eventFilter(watched, event);
}

}  // namespace mirrow::app
