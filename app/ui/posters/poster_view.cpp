/*
 * Draws a poster as one composed pixmap, fitted to the widget's width, and fills in its background
 * and logo as they arrive. The look (texts and layout) is rebuilt at once when the content or
 * language changes, while the pictures load in detached coroutines, started in the constructor and
 * again when the content's kind changes. Until a configured picture has loaded and decoded, or if
 * it fails, the skin's own background and logo stand in. Changes to the look, pictures or size
 * drop the pixmap, and the next paint composes it anew.
 */
#include "poster_view.h"

#include <QBuffer>
#include <QEvent>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include "core/pictures/picture_format.h"
#include "api/content/network_image_cache.h"
#include "core/guarded_scope.h"
#include "core/pictures/asset_alias.h"
#include "core/i18n/locale_model.h"
#include "poster_config.h"
#include "poster_image.h"
#include "ui/shell/skin/assets.h"
#include "ui/shell/skin/skin.h"

namespace mirrow::app {
namespace {

constexpr const char *kLogoTemplate = "assets/images/alias/{{source}}/logo{{lang}}.png";
constexpr int kLogoDrawHeight = 60;
// A remote picture wider or taller than this is not decoded: no poster needs more.
constexpr int kMaxPicturePixels = 4096;

QString themeBackground()
{
    const bool alias = dynamic_cast<const AliasSkin *>(&Skin::current()) != nullptr;
    return alias ? QStringLiteral("assets/images/themes/vesk/poster_background.jpg")
                 : QStringLiteral("assets/images/themes/quenlark/poster_background.jpg");
}

QImage boundedPicture(const std::optional<QByteArray> &bytes)
{
    if (!bytes || bytes->isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(*bytes);
    QImageReader reader(&buffer);
    readAsPictureFormatOf(reader, *bytes);
    const QSize size = reader.size();
    // The size comes from the picture's header, so an oversized one is refused before its pixels
    // are allocated: 5000 x 100 fails on its width alone. A format that reports no size goes on to
    // the read.
    if (size.isValid() && (size.width() > kMaxPicturePixels || size.height() > kMaxPicturePixels))
        return {};
    return reader.read();
}

// Decoded on a worker: a poster-sized picture takes several milliseconds, which the page's first frame would
// wait for on the UI thread. The poster shows the theme's picture until it is in.
QCoro::Task<QImage> decodedInWorker(std::optional<QByteArray> bytes)
{
    if (!bytes || bytes->isEmpty())
        co_return QImage();
    co_return co_await QtConcurrent::run(boundedPicture, std::move(bytes));
}

}  // namespace

PosterView::PosterView(CaptureKey *boundaryKey, PosterContent content, QWidget *parent)
    : QWidget(parent), m_content(std::move(content))
{
    setObjectName(QStringLiteral("posterView"));
    setAccessibleName(QStringLiteral("poster"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (boundaryKey)
        boundaryKey->bind(this);
    // A language switch re-translates both captions while the poster is shown.
    connect(&localeModelOf(this), &Listenable::changed, this, [this] { restyle(); });
    restyle();
    startPictures();
}

void PosterView::setContent(PosterContent content)
{
    if (content == m_content)
        return;
    // Compared before the move below overwrites the old kind. New texts of the same kind keep the
    // pictures already loaded.
    const bool kindChanged = content.kind != m_content.kind;
    m_content = std::move(content);
    restyle();
    if (kindChanged)
        startPictures();
    updateGeometry();
}

QSize PosterView::sizeHint() const { return {kPreferredWidth, heightForWidth(kPreferredWidth)}; }

QSize PosterView::minimumSizeHint() const { return {kMinimumWidth, heightForWidth(kMinimumWidth)}; }

// Widths under the minimum get the height of the minimum width, so a squeezed layout never asks
// for a poster composed narrower than that.
int PosterView::heightForWidth(int width) const { return posterHeight(m_content, m_look, std::max(width, kMinimumWidth)); }

void PosterView::restyle()
{
    // The look is kept without pictures; paintEvent lends them to it only while composing.
    m_look = posterLook(m_content, QImage(), QImage());
    m_composed = QPixmap();
    update();
}

void PosterView::startPictures()
{
    // Nothing to do when this kind's pictures have all settled. The source is empty before the
    // first call, which therefore always gets through.
    if (m_picturesKind == m_content.kind && m_pendingPictures == 0 && !m_backgroundSource.isEmpty())
        return;
    m_picturesKind = m_content.kind;
    m_networkBackground = QImage();
    m_networkLogo = QImage();
    m_backgroundSource = themeBackground();
    m_logoSource.clear();
    const std::optional<QString> background = posterConfigValue(m_content.kind, QStringLiteral("bg_url"));
    if (background) {
        // Counted before the call, because the coroutine runs at once and an empty address may
        // settle before it returns. Counting afterwards would let the clamp in pictureSettled
        // swallow that, and the count would stay at 1.
        ++m_pendingPictures;
        detach(loadBackground(*background));
    }
    ++m_pendingPictures;
    detach(loadLogo(posterConfigValue(m_content.kind, QStringLiteral("logo_url"))));
}

QCoro::Task<> PosterView::loadBackground(QString address)
{
    // The widget can be destroyed during any wait, so members are touched only after this pointer
    // is checked again. The address is taken by value to outlive the caller.
    QPointer<PosterView> self(this);
    // An empty address is a configured one too: it fails like any address that does not load.
    std::optional<QByteArray> bytes;
    if (!address.isEmpty())
        bytes = co_await NetworkImageCache::instance().fetch(address);
    if (!self)
        co_return;
    QImage picture = co_await decodedInWorker(std::move(bytes));
    if (!self)
        co_return;
    if (!picture.isNull()) {
        m_networkBackground = std::move(picture);
        m_backgroundSource = address;
    }
    pictureSettled();
}

QCoro::Task<> PosterView::loadLogo(std::optional<QString> address)
{
    QPointer<PosterView> self(this);
    if (address && !address->isEmpty()) {
        std::optional<QByteArray> bytes = co_await NetworkImageCache::instance().fetch(*address);
        if (!self)
            co_return;
        QImage picture = co_await decodedInWorker(std::move(bytes));
        if (!self)
            co_return;
        if (!picture.isNull()) {
            m_networkLogo = std::move(picture);
            m_logoSource = *address;
            pictureSettled();
            co_return;
        }
    }
    // The asset logo's path is asked once for the poster's life, whatever else changes.
    if (!m_logoPathAsked) {
        // Set before the wait, so a load that starts while the path is being resolved does not ask
        // a second time.
        m_logoPathAsked = true;
        const QString path = co_await resolveAliasAsset(skinAssets(), QString::fromLatin1(kLogoTemplate));
        if (!self)
            co_return;
        m_logoAssetPath = path;
    }
    m_logoSource = m_logoAssetPath.value_or(QString());
    pictureSettled();
}

void PosterView::pictureSettled()
{
    m_pendingPictures = std::max(0, m_pendingPictures - 1);
    m_composed = QPixmap();
    update();
}

QImage PosterView::backgroundFor(const QSize &size, qreal dpr) const
{
    if (!m_networkBackground.isNull())
        return m_networkBackground;
    return assets::image(themeBackground(), size, dpr, true);
}

QImage PosterView::assetLogo() const
{
    if (!m_networkLogo.isNull())
        return m_networkLogo;
    // No value means the path is not resolved yet, an empty one that there is no logo to draw;
    // both give a null image.
    if (!m_logoAssetPath || m_logoAssetPath->isEmpty())
        return {};
    return assets::image(*m_logoAssetPath, QSize(width() - 2 * kPosterInset, kLogoDrawHeight), devicePixelRatioF());
}

void PosterView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal dpr = painter.device()->devicePixelRatioF();
    // The pixmap is reused while ratio and logical size match: at ratio 2, a 400 wide widget needs
    // 800 device pixels, which counts as 400 here.
    if (m_composed.isNull() || m_composedRatio != dpr || m_composed.deviceIndependentSize().toSize() != size()) {
        const int h = posterHeight(m_content, m_look, width());
        m_look.background = backgroundFor(QSize(width(), h), dpr);
        m_look.logo = assetLogo();
        m_composed = QPixmap::fromImage(composePoster(m_content, m_look, width(), dpr));
        // Releases the look's hold on both pictures; the composed pixmap already contains them.
        m_look.background = QImage();
        m_look.logo = QImage();
        m_composedRatio = dpr;
        ++m_compositions;
    }
    painter.drawPixmap(0, 0, m_composed);
}

void PosterView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_composed = QPixmap();
}

void PosterView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        restyle();
}

}  // namespace mirrow::app
