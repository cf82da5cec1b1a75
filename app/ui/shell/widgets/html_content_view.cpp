#include "html_content_view.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>
#include <cmath>
#include <functional>
#include <optional>

#include "api/content/network_image_cache.h"
#include "core/guarded_scope.h"
#include "core/navigation/links.h"
#include "core/navigation/navigation.h"
#include "core/navigation/service_hosts.h"
#include "core/pictures/picture_format.h"
#include "core/values/html_check.h"
#include "kit_helpers.h"
#include "ui/shell/tree_navigation.h"

namespace mirrow::app {
namespace {

// Own resources are compiled into the program; none is near this, and a larger one is not a picture.
constexpr qint64 kOwnResourceLimitBytes = 4 * 1024 * 1024;
// Widths asked of a view before the layout has given it one: about a label's.
constexpr int kHintCharacters = 60;
// How much further down than the height it must pass a text is laid out when only that is asked: more than a
// block's margin below it, so that the blocks laid out reach past that height and show it.
constexpr int kLayOutPast = 200;

// The resource path of one of the program's own resources, or none for any other address.
std::optional<QString> ownResourcePath(const QUrl &name)
{
    if (name.scheme().compare(QLatin1String("qrc"), Qt::CaseInsensitive) == 0 && name.host().isEmpty() &&
        name.path().startsWith(QLatin1Char('/')))
        return QLatin1Char(':') + name.path();
    // ":/x" is not a valid URL: Qt hands it over as an invalid relative one that keeps it as its path.
    if (name.scheme().isEmpty() && name.host().isEmpty() && name.path().startsWith(QLatin1String(":/")))
        return name.path();
    return std::nullopt;
}

QByteArray ownResourceBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kOwnResourceLimitBytes)
        return {};
    return file.read(kOwnResourceLimitBytes);
}

// How far down `doc` is laid out once asked about the point `reach` down: the bottom of its last block laid out.
// Qt lays a text out lazily, from its top, in steps, and asked what lies at a point it lays out down to there;
// the blocks past where it stopped have no lines yet (a new width clears every block's).
qreal laidOutHeight(const QTextDocument &doc, qreal reach)
{
    QAbstractTextDocumentLayout *layout = doc.documentLayout();
    layout->hitTest(QPointF(0, reach), Qt::FuzzyHit);
    qreal bottom = 0;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (!block.isVisible())
            continue;
        if (block.layout()->lineCount() == 0)
            break;
        bottom = qMax(bottom, layout->blockBoundingRect(block).bottom());
    }
    return bottom;
}

// A picture that shows nothing. An empty one would not do: Qt then loads the picture's name as a file.
QImage blankPicture()
{
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// What stands in a picture's place while it loads: a ring of stroke 4. The cache tells no byte counts, so
// it is the ring of an unknown share, drawn once (nothing animates while pictures load).
QImage drawLoadingRing(const QColor &colour)
{
    constexpr int kSide = 24;
    constexpr int kStroke = 4;
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, kStroke, Qt::SolidLine, Qt::RoundCap));
    const qreal inset = kStroke / 2.0 + 1;
    painter.drawArc(QRectF(inset, inset, kSide - 2 * inset, kSide - 2 * inset), 90 * 16, -270 * 16);
    return image;
}

// The ring in the theme's colour, drawn once per colour.
QImage loadingRing()
{
    static QHash<QRgb, QImage> drawn;
    const QColor colour = HtmlTheme::current().primary;
    auto found = drawn.find(colour.rgba());
    if (found == drawn.end())
        found = drawn.insert(colour.rgba(), drawLoadingRing(colour));
    return *found;
}

QCoro::Task<> launchLink(const Navigation *navigation, QUrl link)
{
    const QString text = link.toString(QUrl::FullyEncoded);
    LaunchOptions options;
    options.trust = LinkTrust::Service;
    // A fragment's link to anyone else gets its text as written: no identifier of the app goes there.
    options.raw = !isServiceHostLink(text);
    co_await launchExternal(navigation, text, options);
}

QCoro::Task<> fetchPicture(QPointer<HtmlContentView> view, QUrl name,
                           std::function<void(HtmlContentView *, const QUrl &, const QImage &)> arrived)
{
    const std::optional<QByteArray> bytes = co_await NetworkImageCache::instance().fetch(name.toString());
    if (!view)
        co_return;
    const QImage image = bytes ? decodedPicture(*bytes) : QImage();
    arrived(view, name, image);
}

}  // namespace

HtmlContentView::HtmlContentView(QWidget *parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setFocusPolicy(Qt::TabFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, palette.color(QPalette::WindowText));
    setPalette(palette);
    document()->setDocumentMargin(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(document(), &QTextDocument::contentsChanged, this, &HtmlContentView::onContentsChanged);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &link) {
        if (link.scheme().isEmpty() && link.path().isEmpty() && link.hasFragment())
            scrollToAnchor(link.fragment());
        else
            detach(launchLink(navigationOf(this), link));
    });
}

HtmlContentView::HtmlContentView(const QString &html, QWidget *parent) : HtmlContentView(parent) { setFragment(html); }

HtmlContentView::HtmlContentView(const QString &html, std::optional<HtmlStyleSheet> styles, bool fitContentWidth,
                                 QWidget *parent)
    : HtmlContentView(parent)
{
    m_fitContentWidth = fitContentWidth;
    setFragment(html, std::move(styles));
}

HtmlContentView::~HtmlContentView() = default;

void HtmlContentView::setFragment(const QString &html, std::optional<HtmlStyleSheet> styles)
{
    m_fragment = html;
    m_styles = std::move(styles);
    applyFragment();
}

HtmlStyleSheet HtmlContentView::styleSheet() const { return buildHtmlStyleSheet(m_styles, HtmlTheme::current()); }

void HtmlContentView::applyFragment()
{
    const HtmlStyleSheet sheet = styleSheet();
    const QFontInfo shown(font());
    const QString prepared = prepareHtmlFragment(m_fragment, sheet);
    document()->setDefaultStyleSheet(htmlSheetCss(sheet, shown.pixelSize(), &prepared));
    if (const std::optional<qreal> indent = htmlListIndent(sheet))
        document()->setIndentWidth(*indent);
    QTextBrowser::setHtml(prepared);
}

bool HtmlContentView::isOwnResource(const QUrl &name) { return ownResourcePath(name).has_value(); }

bool HtmlContentView::isNetworkPicture(const QUrl &name)
{
    return name.isValid() && name.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !name.host().isEmpty() && !name.path().endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
}

std::optional<QImage> HtmlContentView::inlinePicture(const QUrl &name)
{
    if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString body = name.path(QUrl::FullyEncoded);
    const qsizetype comma = body.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    const QString header = body.left(comma).toLower();
    if (!header.startsWith(QLatin1String("image/")) || header.startsWith(QLatin1String("image/svg")))
        return std::nullopt;
    // Base64 takes four characters for every three bytes: a longer text is refused before it is decoded.
    const qsizetype encodedCap = (kMaxInlinePictureBytes + 2) / 3 * 4 + 4;
    if (body.size() - comma - 1 > encodedCap * 3)
        return std::nullopt;
    const QByteArray encoded = QByteArray::fromPercentEncoding(body.mid(comma + 1).toLatin1());
    if (encoded.size() > encodedCap)
        return std::nullopt;
    const QByteArray bytes = header.endsWith(QLatin1String(";base64")) ? QByteArray::fromBase64(encoded) : encoded;
    if (bytes.isEmpty() || bytes.size() > kMaxInlinePictureBytes)
        return std::nullopt;
    QImage image = decodedPicture(bytes);
    if (image.isNull())
        return std::nullopt;
    return image;
}

QVariant HtmlContentView::resourceFor(int type, const QUrl &name)
{
    const std::optional<QString> own = ownResourcePath(name);
    const QByteArray bytes = own ? ownResourceBytes(*own) : QByteArray();
    switch (type) {
    case QTextDocument::ImageResource: {
        const QImage image = bytes.isEmpty() ? QImage() : decodedPicture(bytes);
        return image.isNull() ? blankPicture() : image;
    }
    case QTextDocument::StyleSheetResource:
    case QTextDocument::HtmlResource:
    case QTextDocument::MarkdownResource:
        return QString::fromUtf8(bytes);
    default:
        return bytes.isNull() ? QByteArray("") : bytes;
    }
}

QVariant HtmlContentView::loadResource(int type, const QUrl &name)
{
    if (type == QTextDocument::ImageResource) {
        if (isNetworkPicture(name))
            return networkPicture(name);
        if (std::optional<QImage> inline_ = inlinePicture(name))
            return *inline_;
    }
    return resourceFor(type, name);
}

QVariant HtmlContentView::networkPicture(const QUrl &name)
{
    const QString key = name.toString();
    if (!m_fetching.contains(key)) {
        m_fetching.insert(key);
        // Qt asks for the picture while it lays the text out: the request starts once that frame is out, so
        // that making it (and the first one's TLS set-up) costs the frame nothing.
        QMetaObject::invokeMethod(this, [this, name] {
            detach(fetchPicture(this, name, [](HtmlContentView *view, const QUrl &url, const QImage &image) {
                view->pictureFetched(url, image);
            }));
        }, Qt::QueuedConnection);
    }
    return loadingRing();
}

void HtmlContentView::pictureFetched(const QUrl &name, const QImage &image)
{
    m_fetching.remove(name.toString());
    // A picture that did not load leaves an empty box.
    document()->addResource(QTextDocument::ImageResource, name, image.isNull() ? blankPicture() : image);
    document()->markContentsDirty(0, document()->characterCount());
    onContentsChanged();
    viewport()->update();
    emit pictureArrived(name);
}

void HtmlContentView::setAlignment(Qt::Alignment alignment)
{
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(alignment);
    document()->setDefaultTextOption(option);
    onContentsChanged();
}

void HtmlContentView::setInsets(const QMargins &insets)
{
    m_insets = insets;
    setViewportMargins(insets);
    updateGeometry();
}

void HtmlContentView::setFitContentWidth(bool fit)
{
    m_fitContentWidth = fit;
    updateGeometry();
}

void HtmlContentView::setPreferredWidth(int width)
{
    if (width == m_preferredWidth)
        return;
    m_preferredWidth = width;
    updateGeometry();
}

void HtmlContentView::setExactUpTo(int height)
{
    if (height == m_exactUpTo)
        return;
    m_exactUpTo = height;
    // A height known only to pass the old limit may not pass the new one: it is measured again, and the layouts
    // that took it ask anew.
    bool stale = false;
    for (auto it = m_heights.begin(); it != m_heights.end();) {
        if (!it->whole && (height <= 0 || it->height <= height)) {
            it = m_heights.erase(it);
            stale = true;
        } else {
            ++it;
        }
    }
    if (stale)
        updateGeometry();
}

void HtmlContentView::onContentsChanged()
{
    m_measure.reset();
    m_heights.clear();
    m_idealWidth.reset();
    m_ownLaidOutWidth.reset();
    updateGeometry();
}

QTextDocument &HtmlContentView::measuring(qreal textWidth) const
{
    // Shown at that width, the view's own document is laid out there already (or will be, lazily, as it
    // scrolls into view): its height costs no copy. Before it shows, nothing is drawn of its own document,
    // and the layouts ask last the width it will show at: laid out there, it shows without another layout.
    if (!isVisible() || (viewport()->width() == textWidth && document()->textWidth() == textWidth))
        return *document();
    return measuringCopy();
}

QTextDocument &HtmlContentView::measuringCopy() const
{
    if (!m_measure) {
        // The copy asks its resources of its parent, this view: a copy without one would read them as files.
        m_measure.reset(document()->clone(const_cast<HtmlContentView *>(this)));
        m_measure->setDefaultFont(font());
        m_measure->setDocumentMargin(document()->documentMargin());
        m_measure->setDefaultTextOption(document()->defaultTextOption());
    }
    return *m_measure;
}

std::optional<HtmlContentView::Measure> HtmlContentView::layOut(QTextDocument &doc, qreal textWidth, int enough) const
{
    // Every page width set lays the text out again, even the same one: its first step at once, the rest as it
    // is asked for (its whole height asks for all of it).
    if (doc.textWidth() != textWidth)
        doc.setTextWidth(textWidth);
    Measure measure;
    if (enough > 0) {
        const qreal reached = laidOutHeight(doc, enough + kLayOutPast);
        // Laid out to its end, its whole height costs nothing more.
        if (reached > enough && doc.lastBlock().layout()->lineCount() == 0)
            measure = Measure{int(std::ceil(reached)), false};
    }
    if (measure.whole)
        measure.height = int(std::ceil(doc.size().height()));
    if (&doc != document())
        return measure;
    // The view may take its own document back to the width it has (when a new style changes its margins,
    // say): that document then answers nothing.
    if (doc.textWidth() != textWidth)
        return std::nullopt;
    m_ownLaidOutWidth = textWidth;
    return measure;
}

int HtmlContentView::documentHeight(int textWidth, int enough) const
{
    const auto found = m_heights.constFind(textWidth);
    if (found != m_heights.constEnd() && (found->whole || (enough > 0 && found->height > enough)))
        return found->height;
    std::optional<Measure> measure = layOut(measuring(textWidth), textWidth, enough);
    if (!measure)
        measure = layOut(measuringCopy(), textWidth, enough);
    m_heights.insert(textWidth, *measure);
    return measure->height;
}

int HtmlContentView::idealWidth() const
{
    if (!m_idealWidth) {
        QTextDocument *doc = &measuring(-1);
        if (!layOut(*doc, -1))
            layOut(*(doc = &measuringCopy()), -1);
        m_idealWidth = int(std::ceil(doc->idealWidth()));
    }
    return *m_idealWidth;
}

int HtmlContentView::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins() + m_insets;
    const int vertical = margins.top() + margins.bottom();
    const int enough = m_exactUpTo > 0 ? qMax(1, m_exactUpTo - vertical) : 0;
    return documentHeight(qMax(1, width - margins.left() - margins.right()), enough) + vertical;
}

QSize HtmlContentView::sizeHint() const
{
    if (m_preferredWidth > 0)
        return QSize(m_preferredWidth, heightForWidth(m_preferredWidth));
    const QMargins margins = contentsMargins() + m_insets;
    const int ideal = idealWidth();
    const int usual = fontMetrics().averageCharWidth() * kHintCharacters;
    const int width = (m_fitContentWidth ? ideal : qMin(ideal, usual)) + margins.left() + margins.right();
    return QSize(width, heightForWidth(width));
}

QSize HtmlContentView::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    return QSize(m_fitContentWidth ? hint.width() : qMin(hint.width(), fontMetrics().averageCharWidth() * 4),
                 hint.height());
}

void HtmlContentView::changeEvent(QEvent *event)
{
    QTextBrowser::changeEvent(event);
    // A style sheet's font lays the text out anew (its sheet's sizes follow the font); a style alone
    // changes no line of it, only the margins around it, which the heights measured leave out.
    if (event->type() == QEvent::FontChange)
        applyFragment();
    else if (event->type() == QEvent::StyleChange)
        updateGeometry();
    // The text takes the colour a label would have where it stands.
    if (event->type() == QEvent::PaletteChange && palette().color(QPalette::Text) != palette().color(QPalette::WindowText)) {
        QPalette own = palette();
        own.setColor(QPalette::Text, own.color(QPalette::WindowText));
        setPalette(own);
    }
}

void HtmlContentView::resizeEvent(QResizeEvent *event)
{
    // Laid out at its new width already, to answer a layout before it showed, the text is not laid out again
    // (Qt would at every new width, even the one its document has): what it did not lay out yet, Qt lays out as
    // it is drawn or measured.
    const qreal shownWidth = viewport()->width();
    if (event->size().width() != event->oldSize().width() && m_ownLaidOutWidth == shownWidth &&
        document()->textWidth() == shownWidth) {
        QResizeEvent sameWidth(event->size(), QSize(event->size().width(), event->oldSize().height()));
        QTextBrowser::resizeEvent(&sameWidth);
    } else {
        QTextBrowser::resizeEvent(event);
    }
    // The whole text shows at every width: nothing scrolls inside.
    verticalScrollBar()->setValue(0);
    if (heightForWidth(width()) != height())
        updateGeometry();
}

void HtmlContentView::showEvent(QShowEvent *event)
{
    QTextBrowser::showEvent(event);
    // Measured while hidden at other widths, its own document may be laid out at one it does not show at,
    // where no resize lays it out anew (shown again at the size it had).
    const qreal shownWidth = viewport()->width();
    if (document()->textWidth() != shownWidth) {
        document()->setTextWidth(shownWidth);
        document()->size();
        m_ownLaidOutWidth = shownWidth;
    }
}

void HtmlContentView::paintEvent(QPaintEvent *event)
{
    QTextBrowser::paintEvent(event);
    // Known only to pass the height its container needs exactly, the text is laid out in full after this frame,
    // and the container told: its scroll range follows a turn later.
    const auto shown = m_heights.constFind(viewport()->width());
    if (m_settlePosted || shown == m_heights.constEnd() || shown->whole)
        return;
    m_settlePosted = true;
    QMetaObject::invokeMethod(this, [this] {
        m_settlePosted = false;
        settleShownHeight();
    }, Qt::QueuedConnection);
}

void HtmlContentView::settleShownHeight()
{
    const int textWidth = viewport()->width();
    const auto shown = m_heights.constFind(textWidth);
    if (shown == m_heights.constEnd() || shown->whole)
        return;
    documentHeight(textWidth);
    updateGeometry();
}

void HtmlContentView::wheelEvent(QWheelEvent *event) { event->ignore(); }

QWidget *serverTextView(const QString &text, Qt::Alignment alignment, QWidget *parent, std::optional<HtmlStyleSheet> styles)
{
    if (containsHtml(text)) {
        auto *view = new HtmlContentView(parent);
        view->setAlignment(alignment);
        view->setFragment(text, std::move(styles));
        return view;
    }
    QLabel *label = plainLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    return label;
}

bool isServiceHostLink(const QString &link)
{
    const QUrl url(link);
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !url.host().isEmpty() && isDeploymentServiceHost(url.host());
}

}  // namespace mirrow::app
