#include "html_content_view.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QTextDocument>
#include <QWheelEvent>
#include <cmath>
#include <optional>

#include "core/guarded_scope.h"
#include "core/helpers/html_check.h"
#include "core/navigation/links.h"
#include "kit_helpers.h"

namespace mirrow::app {
namespace {

// Own resources are compiled into the program; none is near this, and a larger one is not a picture.
constexpr qint64 kOwnResourceLimitBytes = 4 * 1024 * 1024;
// Widths asked of a view before the layout has given it one: about a label's.
constexpr int kHintCharacters = 60;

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

// A picture that shows nothing. An empty one would not do: Qt then loads the picture's name as a file.
QImage blankPicture()
{
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QCoro::Task<> launchLink(QUrl link)
{
    co_await launchExternal(link.toString(QUrl::FullyEncoded));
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
            detach(launchLink(link));
    });
}

HtmlContentView::HtmlContentView(const QString &html, QWidget *parent) : HtmlContentView(parent) { setHtml(html); }

HtmlContentView::~HtmlContentView() = default;

bool HtmlContentView::isOwnResource(const QUrl &name) { return ownResourcePath(name).has_value(); }

QVariant HtmlContentView::resourceFor(int type, const QUrl &name)
{
    const std::optional<QString> own = ownResourcePath(name);
    const QByteArray bytes = own ? ownResourceBytes(*own) : QByteArray();
    switch (type) {
    case QTextDocument::ImageResource: {
        QImage image;
        if (!bytes.isEmpty())
            image.loadFromData(bytes);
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

QVariant HtmlContentView::loadResource(int type, const QUrl &name) { return resourceFor(type, name); }

void HtmlContentView::setAlignment(Qt::Alignment alignment)
{
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(alignment);
    document()->setDefaultTextOption(option);
    onContentsChanged();
}

void HtmlContentView::setFitContentWidth(bool fit)
{
    m_fitContentWidth = fit;
    updateGeometry();
}

void HtmlContentView::onContentsChanged()
{
    m_measure.reset();
    updateGeometry();
}

QTextDocument &HtmlContentView::measuring() const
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

int HtmlContentView::heightForWidth(int width) const
{
    QTextDocument &doc = measuring();
    const QMargins margins = contentsMargins();
    doc.setTextWidth(qMax(1, width - margins.left() - margins.right()));
    return int(std::ceil(doc.size().height())) + margins.top() + margins.bottom();
}

QSize HtmlContentView::sizeHint() const
{
    QTextDocument &doc = measuring();
    const QMargins margins = contentsMargins();
    doc.setTextWidth(-1);
    const int ideal = int(std::ceil(doc.idealWidth()));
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
    // A style sheet's font or a skin's palette lays the text out anew.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        onContentsChanged();
    // The text takes the colour a label would have where it stands.
    if (event->type() == QEvent::PaletteChange && palette().color(QPalette::Text) != palette().color(QPalette::WindowText)) {
        QPalette own = palette();
        own.setColor(QPalette::Text, own.color(QPalette::WindowText));
        setPalette(own);
    }
}

void HtmlContentView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    // The whole text shows at every width: nothing scrolls inside.
    verticalScrollBar()->setValue(0);
    if (heightForWidth(width()) != height())
        updateGeometry();
}

void HtmlContentView::wheelEvent(QWheelEvent *event) { event->ignore(); }

QWidget *serverTextView(const QString &text, Qt::Alignment alignment, QWidget *parent)
{
    if (containsHtml(text)) {
        auto *view = new HtmlContentView(parent);
        view->setAlignment(alignment);
        view->setHtml(text);
        return view;
    }
    QLabel *label = plainLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    return label;
}

}  // namespace mirrow::app
