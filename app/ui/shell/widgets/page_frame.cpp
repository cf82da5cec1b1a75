#include "page_frame.h"

#include "kit_helpers.h"
#include "ui/shell/screen_disposal.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "api/hosts/host_registry.h"
#include "core/i18n/locale_model.h"
#include "core/router/navigator.h"
#include "core/router/route.h"
#include "core/router/router.h"
#include "ui/shell/shell_dependencies.h"
#include "ui/shell/skin/assets.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "small_views.h"
#include "text/plain_text.h"

namespace mirrow::app {
namespace {

constexpr int kAppBarHeight = 50;
constexpr int kTitleSize = 20;
constexpr int kSourceIconHeight = 33;
constexpr int kActionIconSize = 24;
constexpr int kLineFadeMs = 200;
// Pictures are drawn for high-density screens; lower ones scale them down.
constexpr qreal kPictureRatio = 2.0;
const QColor kWarningRed = QColor::fromRgba(0xFFF44336);
const QString kSourceIconTemplate = QStringLiteral("assets/images/alias/{{source}}/icon.png");

QColor lineColour(bool scrolled)
{
    QColor grey = QColor::fromRgba(0xFF9E9E9E);
    grey.setAlphaF(scrolled ? 0.5f : 0.0f);
    return grey;
}

// The line under the app bar is its own background; a palette rather than a style sheet, since every page
// has one and a sheet of its own would be parsed for each.
void fillLine(QWidget *line, const QColor &colour)
{
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
}

QToolButton *iconButton(char32_t icon, const QColor &colour, const QString &name, const QString &accessible, QWidget *parent)
{
    auto *button = new IconButton(icon, kActionIconSize, colour, parent);
    button->setObjectName(name);
    button->setAccessibleName(accessible);
    button->setToolTip(text::plainForRichSurface(accessible));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

bool isTextInput(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget) ||
           qobject_cast<const QPlainTextEdit *>(widget);
}

// The page's route is not the first page of its navigator, so there is a page to go back to.
bool canGoBack(const QWidget *page)
{
    const Route *route = Route::of(page);
    const Navigator *navigator = Navigator::of(page);
    return route && navigator && !route->isPopup() && !navigator->pages().isEmpty() && navigator->pages().first() != route;
}

}  // namespace

PageFrame::PageFrame(PageFrameConfig config, QWidget *parent)
    : QWidget(parent), m_background(skinBackgroundDecoration(Skin::current(), config.background)),
      m_body(config.body ? config.body : new QWidget), m_implyLeading(config.implyLeading)
{
    setObjectName(QStringLiteral("pageFrame"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!config.hideAppBar) {
        m_appBar = config.appBar ? config.appBar : buildAppBar(config);
        column->addWidget(m_appBar);
        if (!config.appBar) {
            m_line = new QWidget(this);
            m_line->setObjectName(QStringLiteral("appBarLine"));
            m_line->setFixedHeight(1);
            m_line->setAutoFillBackground(true);
            fillLine(m_line, lineColour(false));
            m_lineFade = new QVariantAnimation(this);
            m_lineFade->setDuration(kLineFadeMs);
            connect(m_lineFade, &QVariantAnimation::valueChanged, m_line,
                    [this](const QVariant &value) { fillLine(m_line, value.value<QColor>()); });
            column->addWidget(m_line);
        }
    }
    m_body->setParent(this);
    m_body->installEventFilter(this);
    column->addWidget(m_body, 1);
    watchScrolling();
}

QWidget *PageFrame::buildAppBar(PageFrameConfig &config)
{
    const Skin &skin = Skin::current();
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setFixedHeight(kAppBarHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);

    if (config.leading) {
        if (config.leadingWidth >= 0)
            config.leading->setFixedWidth(config.leadingWidth);
        row->addWidget(config.leading);
    } else if (config.implyLeading) {
        m_back = iconButton(icons::kBack, skin.accent(), QStringLiteral("appBarBack"),
                            translate(QStringLiteral("back"), QStringLiteral("Back")), bar);
        m_back->hide();
        connect(m_back, &QToolButton::clicked, this, [this] {
            if (Router *router = Router::of(this))
                router->pop();
        });
        row->addWidget(m_back);
    }

    QWidget *title = config.titleView;
    if (!title && !config.titleText.isEmpty()) {
        auto *label = plainLabel(config.titleText, bar);
        label->setTextFormat(Qt::PlainText);
        label->setFont(textFont(kTitleSize, true));
        label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(skin.accent())));
        title = label;
    } else if (!title) {
        auto *icon = plainLabel(bar);
        icon->setObjectName(QStringLiteral("sourceIcon"));
        const QString path = cachedAssetPath(kSourceIconTemplate);
        icon->setProperty("assetPath", path);
        // The source icons are square: 33 px high is 33 px wide.
        icon->setPixmap(assets::pixmap(path, QSize(kSourceIconHeight, kSourceIconHeight), kPictureRatio));
        icon->setFixedSize(kSourceIconHeight, kSourceIconHeight);
        title = icon;
    }
    if (title) {
        if (title->objectName().isEmpty())
            title->setObjectName(QStringLiteral("appBarTitle"));
        title->setParent(bar);
        if (config.centreTitle || title->objectName() == QLatin1String("sourceIcon")) {
            // The product's logo stands in the middle of the bar, whatever the leading area and the actions take.
            m_centredTitle = title;
            bar->installEventFilter(this);
        } else {
            row->addWidget(title);
        }
    }
    row->addStretch(1);

    m_hostWarning = iconButton(icons::kHostWarning, kWarningRed, QStringLiteral("host_warning_sign"),
                               translate(QStringLiteral("host_unconfirmed"), QStringLiteral("Service not reachable")), bar);
    connect(m_hostWarning, &QToolButton::clicked, this, [this] { reacquireHost(true); });
    row->addWidget(m_hostWarning);
    m_hostTest = iconButton(icons::kHostTest, skin.accent(), QStringLiteral("test_hub_sign"),
                            translate(QStringLiteral("host_test"), QStringLiteral("Test the service host")), bar);
    connect(m_hostTest, &QToolButton::clicked, this, [this] { reacquireHost(false); });
    row->addWidget(m_hostTest);
    for (QWidget *action : config.actions) {
        action->setParent(bar);
        row->addWidget(action);
    }
    refreshHostIcons();
    return bar;
}

void PageFrame::reacquireHost(bool keepApp)
{
    // The frame is built before its page is placed; by the time its icons can be pressed it is in the view
    // tree whose root holds the shell. A frame a test built on its own has none to ask.
    if (const ShellDependencies *shell = shellOf(this))
        shell->hosts.reacquireHost(this, keepApp);
}

PageFrame::~PageFrame()
{
    // The line's fade must not tick into a frame that is going.
    ScreenDisposal(this).animation(m_lineFade).run();
    m_lineFade = nullptr;
}

void PageFrame::refreshHostIcons()
{
    if (m_hostWarning) {
        HostRegistry &hosts = HostRegistry::instance();
        m_hostWarning->setVisible(!hosts.hostConfirmed() && !hosts.baseUrl().isEmpty());
        m_hostTest->setVisible(!hosts.baseUrlKnown());
    }
    if (m_back)
        m_back->setVisible(m_implyLeading && canGoBack(this));
}

void PageFrame::watchScrolling()
{
    for (QAbstractScrollArea *area : m_body->findChildren<QAbstractScrollArea *>()) {
        if (area->property("mirrowWatched").toBool())
            continue;
        area->setProperty("mirrowWatched", true);
        // Only vertical scrolling moves the line; a horizontal list changes nothing.
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) { setScrolled(value > 0); });
    }
    if (auto *area = qobject_cast<QAbstractScrollArea *>(m_body); area && !area->property("mirrowWatched").toBool()) {
        area->setProperty("mirrowWatched", true);
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) { setScrolled(value > 0); });
    }
}

void PageFrame::setScrolled(bool scrolled)
{
    if (scrolled == m_scrolled)
        return;
    m_scrolled = scrolled;
    if (m_lineFade) {
        m_lineFade->stop();
        m_lineFade->setStartValue(lineColour(!scrolled));
        m_lineFade->setEndValue(lineColour(scrolled));
        m_lineFade->start();
    }
}

void PageFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintPageBackground(painter, rect(), m_background);
}

void PageFrame::showEvent(QShowEvent *event)
{
    // The window remembers any keyboard use for good, and the style then frames whichever control takes the
    // focus: the first control of a page opening would be framed under its title. The frame comes back with
    // the keyboard's next move of the focus, which sets the mark again.
    if (QWidget *shell = window())
        shell->setAttribute(Qt::WA_KeyboardFocusChange, false);
    QWidget::showEvent(event);
    refreshHostIcons();
    watchScrolling();
}

bool PageFrame::eventFilter(QObject *watched, QEvent *event)
{
    // A press that reached the body itself was taken by no control: it ends text editing.
    if (watched == m_body && event->type() == QEvent::MouseButtonPress) {
        if (QWidget *focused = QApplication::focusWidget(); focused && isTextInput(focused) && isAncestorOf(focused))
            focused->clearFocus();
    }
    if (watched == m_appBar && m_centredTitle && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        const QSize size = m_centredTitle->sizeHint().boundedTo(m_appBar->size());
        m_centredTitle->resize(size);
        m_centredTitle->move((m_appBar->width() - size.width()) / 2, (m_appBar->height() - size.height()) / 2);
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace mirrow::app
