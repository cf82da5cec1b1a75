/*
 * Fills the home screen's footer with one ad, either in place in the column or anchored over the
 * bottom edge of the page. refresh() picks the item and show() swaps the views. An anchored ad
 * lies outside the column, so a spacer in the slot takes the same height and keeps the content
 * clear of it; the event filter keeps both in step with resizing, showing and hiding. Closing an
 * ad and the retry timer both go through the rebuild callback given by the owner.
 */
#include "home_footer.h"

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "api/content/content_placements.h"
#include "api/session/user_model.h"
#include "core/router/store_providers.h"
#include "ui/home/views/anchored_footer_ad.h"

namespace mirrow::app {
namespace {

// Padding of an ad shown in place: left, top, right.
constexpr int kInPlaceSidePx = 10;
constexpr int kInPlaceTopPx = 20;

}  // namespace

HomeFooter::HomeFooter(PlacementAdViews &ads, RootView &shownOn, QWidget *page, QVBoxLayout *column,
                       std::function<void()> rebuild)
    : QObject(page), m_ads(ads), m_shownOn(shownOn), m_page(page), m_rebuild(std::move(rebuild))
{
    m_slot = new QWidget;
    m_slot->setObjectName(QStringLiteral("homeFooterSlot"));
    m_slotLayout = new QVBoxLayout(m_slot);
    m_slotLayout->setContentsMargins(0, 0, 0, 0);
    m_slotLayout->setSpacing(0);
    // The spacer has no height until measure() finds a visible anchored ad.
    m_reserve = new QWidget(m_slot);
    m_reserve->setObjectName(QStringLiteral("anchoredAdSpace"));
    m_reserve->setFixedHeight(0);
    m_slotLayout->addWidget(m_reserve);
    column->addWidget(m_slot);

    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    m_retry->setInterval(kRetryDelay);
    connect(m_retry, &QTimer::timeout, this, [this] { m_rebuild(); });
    m_page->installEventFilter(this);
}

bool HomeFooter::retryPending() const { return m_retry->isActive(); }

void HomeFooter::refresh()
{
    const QString placement = QString::fromLatin1(kPlacement);
    const UserModel *users = m_page ? readStore<UserModel>(m_page) : nullptr;
    if (const std::optional<PlacementPick> pick =
            ContentPlacements::pickPlacementItem(m_shownOn, placement, false, false, users)) {
        show(pick->second);
        return;
    }
    // A shown ad holds its placement: it stays until it is closed.
    if (ContentPlacements::isPlacementShowing(placement))
        return;
    show(std::nullopt);
    // Retries only after an ad unit has failed. The timer is left alone when it is running,
    // because start() would begin the delay again and frequent refreshes could put the retry off
    // for good.
    if (!ContentPlacements::adUnitFailures().isEmpty() && !m_retry->isActive())
        m_retry->start();
}

void HomeFooter::show(const std::optional<QJsonObject> &item)
{
    // An unchanged item keeps its view. An unchanged item whose view could not be made passes this
    // check and is tried again.
    if (item == m_footerAd && (m_inPlace || m_anchored || !item))
        return;
    clearViews();
    m_footerAd = item;
    if (!item)
        return;
    // The rebuild may delete the ad view that is calling, so it waits for the event loop until
    // that call has returned. The guarded pointer covers a footer destroyed before the ad is
    // closed.
    const auto close = [self = QPointer<HomeFooter>(this)] {
        if (self)
            QTimer::singleShot(0, self, [self] { self->m_rebuild(); });
    };
    if (isAnchoredAd(*item)) {
        const std::optional<int> screenHeight =
            m_page->window() ? std::optional<int>(m_page->window()->height()) : std::nullopt;
        m_anchored = anchoredFooterAd(m_ads, item, screenHeight, close, m_page);
        if (m_anchored) {
            // The filter goes on before show(), so that the Show event reaches measure() and the
            // spacer gets its height.
            m_anchored->installEventFilter(this);
            placeAnchored();
            m_anchored->show();
            m_anchored->raise();
        }
        return;
    }
    auto *padded = new QWidget(m_slot);
    padded->setObjectName(QStringLiteral("homeFooterAd"));
    auto *layout = new QVBoxLayout(padded);
    layout->setContentsMargins(kInPlaceSidePx, kInPlaceTopPx, kInPlaceSidePx, 0);
    QWidget *ad = m_ads.adView(*item, close, padded);
    // Without a view the padding would leave an empty gap. m_inPlace stays null, which lets the
    // next show() try the same item again.
    if (!ad) {
        delete padded;
        return;
    }
    layout->addWidget(ad);
    m_slotLayout->addWidget(padded);
    m_inPlace = padded;
}

// Deleting null is harmless, and the guarded pointers are null afterwards, so measure() sets the
// spacer back to 0.
void HomeFooter::clearViews()
{
    delete m_inPlace.data();
    delete m_anchored.data();
    measure();
}

void HomeFooter::placeAnchored()
{
    if (!m_anchored)
        return;
    // The cap follows the window, which may have grown since the ad was made.
    const std::optional<int> screenHeight =
        m_page->window() ? std::optional<int>(m_page->window()->height()) : std::nullopt;
    m_anchored->setMaximumHeight(anchoredAdMaxHeight(screenHeight));
    // With a size hint of 120 and a cap of 90 the ad is 90 high; on a page 600 high it starts at
    // 510.
    const int height = std::min(m_anchored->sizeHint().height(), m_anchored->maximumHeight());
    m_anchored->setGeometry(0, m_page->height() - height, m_page->width(), height);
}

void HomeFooter::measure()
{
    // A hidden ad counts as 0, so the column gets its space back.
    m_anchoredHeight = m_anchored && m_anchored->isVisible() ? m_anchored->height() : 0;
    m_reserve->setFixedHeight(m_anchoredHeight);
}

bool HomeFooter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page && event->type() == QEvent::Resize)
        placeAnchored();
    else if (watched == m_anchored && (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
                                       event->type() == QEvent::Hide))
        measure();
    // The base filter returns false, so the watched widgets still handle their events themselves.
    return QObject::eventFilter(watched, event);
}

}  // namespace mirrow::app
