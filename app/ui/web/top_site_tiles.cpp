#include "top_site_tiles.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include "api/content/network_image_cache.h"
#include "core/guarded_scope.h"
#include "core/pictures/picture_format.h"
#include "ui/content/ad_parts.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/progress_spinner.h"
#include "top_sites_page.h"

namespace mirrow::app {
namespace {

// The ring over a logo while it loads; it goes when the image cache's fetch ends, the picture's deadline
// included.
constexpr int kLogoRingDiameter = 16;
constexpr int kTileGap = 8;
constexpr int kRowGap = 16;

}  // namespace

// A site's logo in `parent`, `box` large at its top left: its picture through the image cache, a small ring
// over it while it loads, an empty box when it fails. None for a site without a logo.
AdPicture *sitePicture(const QString &address, QSize box, QWidget *parent)
{
    if (address.isEmpty())
        return nullptr;
    auto *picture = new AdPicture(AdPictureFit::Contain, parent);
    picture->setGeometry(QRect(QPoint(0, 0), box));
    auto *ring = new ProgressSpinner(2, Skin::current().values().secondary, kLogoRingDiameter, picture);
    // A widget placed by hand keeps Qt's first size unless given one: the ring is its own circle, centred.
    ring->setGeometry(QRect(QPoint((box.width() - kLogoRingDiameter) / 2, (box.height() - kLogoRingDiameter) / 2),
                            ring->sizeHint()));
    // The fetches start once the page's first frame is out: they cost it nothing.
    QMetaObject::invokeMethod(picture, [shown = QPointer<AdPicture>(picture), spinner = QPointer<QWidget>(ring), address] {
        detach([](QPointer<AdPicture> target, QPointer<QWidget> loading, QString url) -> QCoro::Task<> {
            const std::optional<QByteArray> bytes = co_await NetworkImageCache::instance().fetch(url);
            delete loading.data();
            const QImage image = bytes && target ? decodedPicture(*bytes) : QImage();
            if (!image.isNull() && target)
                target->setImage(image);
        }(shown, spinner, address));
    }, Qt::QueuedConnection);
    return picture;
}

// A list row's logo: its own box of `box`, the picture in it.
QWidget *siteLogo(const QString &address, QSize box, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setFixedSize(box);
    sitePicture(address, box, holder);
    return holder;
}

SiteButton::SiteButton(std::function<void()> tap, QWidget *parent) : QWidget(parent), m_tap(std::move(tap))
{
    setCursor(Qt::PointingHandCursor);
}

void SiteButton::mousePressEvent(QMouseEvent *event) { event->accept(); }

void SiteButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_tap)
        m_tap();
}

SiteTile::SiteTile(const QString &caption, std::function<void()> tap, QWidget *parent)
    : SiteButton(std::move(tap), parent), m_caption(caption)
{
    setAccessibleName(caption);
}

void SiteTile::setLogo(QWidget *logo)
{
    m_logo = logo;
    placeLogo();
}

void SiteTile::setCaptionFont(const QFont &font)
{
    if (font == m_captionFont)
        return;
    m_captionFont = font;
    update();
}

void SiteTile::resizeEvent(QResizeEvent *) { placeLogo(); }

void SiteTile::paintEvent(QPaintEvent *)
{
    if (m_caption.isEmpty())
        return;
    const QFont shown = m_captionFont.resolve(font());
    if (shown != m_measuredFont) {
        m_measuredFont = shown;
        m_captionHeight = QFontMetrics(shown).boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignHCenter, m_caption).height();
    }
    // Where the tile's column would put a label: under the logo and the gap, or as much higher as the
    // label's height needs (the column gives up its gap first).
    const int top = std::max(kTopSiteLogoSide, std::min(kTopSiteLogoSide + kCaptionGap, height() - m_captionHeight));
    const QRect area(0, top, width(), std::max(0, height() - top));
    QPainter painter(this);
    painter.setFont(shown);
    painter.setClipRect(area);
    style()->drawItemText(&painter, area, Qt::AlignHCenter | Qt::TextForceLeftToRight, palette(), isEnabled(),
                          m_caption, QPalette::WindowText);
}

void SiteTile::placeLogo()
{
    if (m_logo)
        m_logo->move((width() - m_logo->width()) / 2, 0);
}

FeaturedGrid::FeaturedGrid(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int FeaturedGrid::place(int width, bool apply) const
{
    const int available = std::max(1, width - 2 * kTileGap);
    const int columns = topSiteColumns(available);
    const int tileWidth = std::max(1, (available - kTileGap * (columns - 1)) / columns);
    // Every caption has the same font: its height is measured once, not per tile at every layout pass.
    const QFont captionFont = textFont(std::max(7, int(0.18 * tileWidth)));
    const int height = kTopSiteLogoSide + SiteTile::kCaptionGap + QFontMetrics(captionFont).height();
    int y = kTileGap;
    int rowHeight = 0;
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int column = i % columns;
        if (column == 0 && i > 0) {
            y += rowHeight + kRowGap;
            rowHeight = 0;
        }
        SiteTile *tile = m_tiles.at(i);
        if (apply) {
            tile->setCaptionFont(captionFont);
            tile->setFixedWidth(tileWidth);
            tile->setGeometry(kTileGap + column * (tileWidth + kTileGap), y, tileWidth, height);
        }
        rowHeight = std::max(rowHeight, height);
    }
    return y + rowHeight + kTileGap;
}

}  // namespace mirrow::app
