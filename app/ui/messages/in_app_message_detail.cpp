/*
 * Lays out one message as a scrolling column inside a page frame and makes the whole column
 * tappable when the message has a route. The constructor does all the building from the stored
 * JSON, choosing for title and body separately between HTML and escaped text. If there is a route,
 * every widget of the scroll area gets this object as its event filter, and eventFilter turns a
 * left release into opening that route. The date function also serves the cards of the message
 * list.
 */
#include "in_app_message_detail.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "api/session/user_model.h"
#include "core/i18n/locale_model.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "core/router/store_providers.h"
#include "core/values/html_check.h"
#include "in_app_message_text.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/html_content_view.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"

namespace mirrow::app {
namespace {

// Font sizes, gaps and boxes are in pixels.
constexpr int kTitleSize = 20;
constexpr int kDateSize = 13;
constexpr int kBodySize = 15;
constexpr int kMoreSize = 12;
constexpr int kMoreIconSize = 14;
constexpr int kDateGap = 6;
constexpr int kDividerBox = 24;
constexpr int kMoreGap = 20;
constexpr int kInset = 16;
// Line heights in per cent of the font size.
constexpr int kHtmlTitleLineHeight = 156;
constexpr int kHtmlBodyLineHeight = 180;
constexpr int kPlainBodyLineHeight = 150;

// The opacity replaces the colour's own alpha and is not multiplied with it: 0.6 gives an alpha of
// 153 out of 255, whatever came in.
QColor faded(QColor colour, double opacity)
{
    colour.setAlphaF(float(opacity));
    return colour;
}

// The alpha is left out on purpose of the format: CSS reads an eight-digit colour with the alpha
// last, while Qt's HexArgb writes it first.
QString cssColour(const QColor &colour) { return colour.name(QColor::HexRgb); }

// A missing key and a value of another type both give an empty string; a number is not converted.
QString textOf(const QJsonObject &message, const char *key)
{
    const QJsonValue value = message.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// A server fragment (or a plain text, escaped) in one block of the given look.
HtmlContentView *textBlock(const QString &text, bool html, int pixelSize, int weight, int lineHeight, QWidget *parent)
{
    // Escaping has to come before the line breaks are put in, or the new tags would be escaped
    // too: "a<b", a line break and "c" become "a&lt;b<br>c".
    QString content = html ? text : text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    const QString style = QStringLiteral("font-size:%1px;font-weight:%2;line-height:%3%;color:%4;margin:0;")
                              .arg(pixelSize)
                              .arg(weight)
                              .arg(lineHeight)
                              .arg(cssColour(Skin::current().textColour()));
    // Both places are filled in one pass, so a "%1" or "%2" inside the message's own text stays as
    // it is.
    return new HtmlContentView(QStringLiteral("<div style=\"%1\">%2</div>").arg(style, content), parent);
}

// Qt sends a mouse event to the innermost widget first, so a filter on the root alone would miss
// what a child accepts. The search goes through all depths but finds only widgets that exist now;
// one added later has no filter.
void filterTree(QWidget *root, QObject *filter)
{
    root->installEventFilter(filter);
    for (QWidget *child : root->findChildren<QWidget *>())
        child->installEventFilter(filter);
}

}  // namespace

// Without a user store or a loaded user, the creation day stays unset and the message's own date
// is shown.
QString inAppMessageDate(const QJsonObject &message)
{
    std::optional<QDateTime> created;
    if (const UserModel *users = readStore<UserModel>(rootNavigatorKey().currentContext()); users && users->user())
        created = users->user()->init;
    return messageDateText(message, created);
}

// The message is moved into its member before the body runs, as the texts and route() are read
// from there.
InAppMessageDetail::InAppMessageDetail(QJsonObject message, QWidget *parent)
    : QWidget(parent), m_message(std::move(message))
{
    setObjectName(QStringLiteral("inAppMessageDetail"));
    const QColor text = Skin::current().textColour();
    const QString title = textOf(m_message, "title");
    const QString body = textOf(m_message, "message");

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("inAppMessageScroll"));
    // The content follows the viewport's width, so long texts wrap to it, and it is stretched to
    // at least the viewport's height.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("inAppMessageBody"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kInset, kInset, kInset, kInset);
    column->setSpacing(0);

    // The same test decides on escaping and on line height: at 20 pixels, an HTML title gets lines
    // of 31.2 pixels, a plain one lines of 20.
    HtmlContentView *titleView = textBlock(title, containsHtml(title), kTitleSize, 700,
                                           containsHtml(title) ? kHtmlTitleLineHeight : 100, content);
    titleView->setObjectName(QStringLiteral("inAppMessageTitle"));
    column->addWidget(titleView);
    column->addSpacing(kDateGap);
    QLabel *date = plainLabel(inAppMessageDate(m_message), content);
    date->setObjectName(QStringLiteral("inAppMessageDate"));
    QFont dateFont = date->font();
    dateFont.setPixelSize(kDateSize);
    date->setFont(dateFont);
    // Qt style sheets take the alpha first, so 60 % comes out as "#99" followed by the colour's
    // six digits.
    date->setStyleSheet(QStringLiteral("color:%1;").arg(faded(text, 0.6).name(QColor::HexArgb)));
    column->addWidget(date);

    auto *divider = new QWidget(content);
    // The one-pixel line is centred in this box, which leaves 23 of its 24 pixels as the space
    // above and below.
    divider->setFixedHeight(kDividerBox);
    auto *dividerLayout = new QVBoxLayout(divider);
    dividerLayout->setContentsMargins(0, 0, 0, 0);
    auto *line = new QFrame(divider);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(faded(text, 0.2).name(QColor::HexArgb)));
    dividerLayout->addWidget(line, 0, Qt::AlignVCenter);
    column->addWidget(divider);

    // At 15 pixels, the HTML body's lines are 27 pixels high and the plain body's 22.5.
    const bool htmlBody = containsHtml(body);
    HtmlContentView *bodyView = textBlock(body, htmlBody, kBodySize, 400,
                                          htmlBody ? kHtmlBodyLineHeight : kPlainBodyLineHeight, content);
    bodyView->setObjectName(QStringLiteral("inAppMessageText"));
    column->addWidget(bodyView);

    // The row is only a visual hint and has no click handling of its own; the filter installed at
    // the end covers it with the rest of the column.
    if (!route().isEmpty()) {
        column->addSpacing(kMoreGap);
        const QColor accent = faded(Skin::current().accent(), 0.7);
        auto *more = new QWidget(content);
        more->setObjectName(QStringLiteral("inAppMessageMore"));
        auto *row = new QHBoxLayout(more);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addStretch(1);
        auto *icon = new IconView(icons::kMoreLink, kMoreIconSize, accent, more);
        icon->setMirrored(layoutDirection() == Qt::RightToLeft);
        row->addWidget(icon);
        QLabel *label = plainLabel(translate(QStringLiteral("more_label")), more);
        QFont moreFont = label->font();
        moreFont.setPixelSize(kMoreSize);
        label->setFont(moreFont);
        label->setStyleSheet(QStringLiteral("color:%1;").arg(accent.name(QColor::HexArgb)));
        row->addWidget(label);
        row->addStretch(1);
        column->addWidget(more);
    }
    // Takes up the spare height of a short message, so the blocks stay together at the top.
    column->addStretch(1);
    // The scroll area becomes the owner of the content. Qt needs the content's layout to be set
    // before this call, or the content would not show.
    scroll->setWidget(content);

    auto *frame = new PageFrame({.body = scroll, .titleText = translate(QStringLiteral("in_app_message_title"))});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    // Comes last, when all widgets of the column exist. Only the scroll area's tree is covered, so
    // a click on the frame's own parts around it does not open the route.
    if (!route().isEmpty())
        filterTree(scroll, this);
}

// Asked while building and again at the tap. The message is not changed in between, so the row,
// the filter and the opened page agree.
QString InAppMessageDetail::route() const
{
    const QJsonValue value = m_message.value(QLatin1String("route"));
    return value.isString() ? value.toString() : QString();
}

bool InAppMessageDetail::eventFilter(QObject *watched, QEvent *event)
{
    // Other buttons and other events go on to the watched widget. A left release stops here:
    // accepted and answered with true, it does not climb to the parent widget, which carries the
    // same filter and would open the route a second time.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // One tap opens the page once, whichever part of the body it landed on.
        event->accept();
        openRoute(route(), this);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace mirrow::app
