#include "home_sections.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "core/config/remote_config.h"
#include "core/values/server_values.h"
#include "home_notice_bar.h"
#include "ui/shell/skin/skin.h"

namespace mirrow::app {
namespace {

// Space around and between the home cards, logical pixels.
constexpr int kCardPaddingPx = 10;
// Space under the alias skin's search bar and between the side cards.
constexpr int kSectionGapPx = 10;
// The side cards stand this far from the left edge of the connect area.
constexpr int kSideCardsInsetPx = 10;

// A section flag of the remote configuration; sections show unless the configuration turns them off.
bool sectionShown(const char *key)
{
    const std::optional<QString> value = RemoteConfig::instance().value(QString::fromLatin1(key));
    return !value || parseFlag(*value);
}

bool searchBarShown() { return sectionShown("search_bar_status"); }
bool bookmarksShown() { return sectionShown("bookmark_section_status"); }

// A column of the views that exist; null when there is none.
QWidget *columnOf(const char *name, QList<QWidget *> views, int spacing, int bottomMargin, QWidget *parent)
{
    views.removeAll(nullptr);
    if (views.isEmpty())
        return nullptr;
    auto *column = new QWidget(parent);
    column->setObjectName(QString::fromLatin1(name));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, bottomMargin);
    layout->setSpacing(spacing);
    for (QWidget *view : views)
        layout->addWidget(view);
    return column;
}

QList<QWidget *> homeCards(HomeCards &cards, QWidget *parent)
{
    return {cards.planStatusCard(parent), cards.checkInCard(parent), cards.shareHomeCard(parent)};
}

struct SkinSections {
    const char *themeName;
    QWidget *(*homeHeader)(const HomeViews &, QWidget *);
    QWidget *(*topSitesHeader)(HeaderWebViews &, QWidget *);
    bool sideCards;
};

// The product skin's row comes first: it is the one an unknown theme gets.
const SkinSections kSkinSections[] = {
    {"quenlark", productHomeHeader, productTopSitesHeader, false},
    {"vesk", aliasHomeHeader, aliasTopSitesHeader, true},
};

const SkinSections &currentSections()
{
    for (const SkinSections &row : kSkinSections)
        if (Skin::current().themeName() == QLatin1String(row.themeName))
            return row;
    return kSkinSections[0];
}

}  // namespace

QWidget *homeCardRow(HomeCards &cards, QWidget *parent)
{
    QList<QWidget *> made = homeCards(cards, nullptr);
    made.removeAll(nullptr);
    if (made.isEmpty())
        return nullptr;
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("homeCardRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(kCardPaddingPx, kCardPaddingPx, kCardPaddingPx, kCardPaddingPx);
    layout->setSpacing(0);
    for (QWidget *card : made) {
        // Each card gets an equal share of the width with its own padding.
        auto *cell = new QWidget(row);
        // The share ignores what the card's text asks for: a value that grows ("0:00:00" to "30+ days")
        // moves no card and no border.
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(kCardPaddingPx, kCardPaddingPx, kCardPaddingPx, kCardPaddingPx);
        cellLayout->addWidget(card);
        layout->addWidget(cell, 1);
    }
    return row;
}

QWidget *productHomeHeader(const HomeViews &views, QWidget *parent)
{
    return columnOf("productHomeHeader", {homeNoticeBar(), homeCardRow(views.cards)}, 0, 0, parent);
}

QWidget *aliasHomeHeader(const HomeViews &views, QWidget *parent)
{
    QWidget *search = searchBarShown() ? views.web.webSearchBar(nullptr) : nullptr;
    return columnOf("aliasHomeHeader", {search}, 0, kSectionGapPx, parent);
}

QWidget *productTopSitesHeader(HeaderWebViews &web, QWidget *parent)
{
    QWidget *search = searchBarShown() ? web.webSearchBar(nullptr) : nullptr;
    QWidget *bookmarks = bookmarksShown() ? web.bookmarksSection(nullptr) : nullptr;
    return columnOf("productTopSitesHeader", {search, bookmarks}, 0, 0, parent);
}

QWidget *aliasTopSitesHeader(HeaderWebViews &web, QWidget *parent)
{
    QWidget *bookmarks = bookmarksShown() ? web.bookmarksSection(nullptr) : nullptr;
    return columnOf("aliasTopSitesHeader", {bookmarks}, 0, 0, parent);
}

QWidget *homeHeader(const HomeViews &views, QWidget *parent) { return currentSections().homeHeader(views, parent); }

QWidget *topSitesHeader(HeaderWebViews &web, QWidget *parent) { return currentSections().topSitesHeader(web, parent); }

QWidget *homeSideCards(HomeCards &cards, QWidget *parent)
{
    if (!currentSections().sideCards)
        return nullptr;
    return columnOf("homeSideCards", homeCards(cards, nullptr), kSectionGapPx, 0, parent);
}

namespace {

// The connect area of the skin with side cards: the control centred over the full width, the cards 10 px
// from the left edge, centred vertically, behind it. Neither moves the other when its size changes.
class ConnectArea final : public QWidget {
public:
    ConnectArea(QWidget *control, QWidget *cards, QWidget *parent) : QWidget(parent), m_cards(cards)
    {
        setObjectName(QStringLiteral("connectArea"));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(control, 0, Qt::AlignHCenter | Qt::AlignVCenter);
        cards->setParent(this);
        cards->lower();
        cards->installEventFilter(this);
    }
    QSize minimumSizeHint() const override
    {
        QSize hint = QWidget::minimumSizeHint();
        if (m_cards)
            hint.setHeight(std::max(hint.height(), m_cards->sizeHint().height()));
        return hint;
    }
    QSize sizeHint() const override
    {
        QSize hint = QWidget::sizeHint();
        if (m_cards)
            hint.setHeight(std::max(hint.height(), m_cards->sizeHint().height()));
        return hint;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        placeCards();
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_cards && event->type() == QEvent::LayoutRequest) {
            placeCards();
            updateGeometry();
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    void placeCards()
    {
        if (!m_cards)
            return;
        const QSize size = m_cards->sizeHint().boundedTo(QSize(width() - kSideCardsInsetPx, height()));
        m_cards->setGeometry(kSideCardsInsetPx, (height() - size.height()) / 2, size.width(), size.height());
    }

    QPointer<QWidget> m_cards;
};

}  // namespace

QWidget *connectAreaWithSideCards(HomeCards &cards, QWidget *control, QWidget *parent)
{
    QWidget *side = homeSideCards(cards);
    if (!side)
        return nullptr;
    return new ConnectArea(control, side, parent);
}

}  // namespace mirrow::app
