/*
 * Builds the home screen's widgets once and afterwards redraws them from HomePageState, the
 * account store and the locale. The constructor lays out the app bar and the scrolling body, then
 * connects the change signals to refresh(), which reads the current values again and updates the
 * widgets in place. The stores depend on the view tree the page is put into, so attachStores()
 * runs later, adds the region chooser and starts the state. Taps go the other way, into the state
 * or the router. After the first paint the state is told once to run its follow-up work, and the
 * destructor disposes it.
 */
#include "home_page.h"


#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/router/app_navigation.h"
#include "core/router/store_providers.h"
#include "home_footer.h"
#include "home_page_state.h"
#include "text/plain_text.h"
#include "ui/home/views/connect_area_values.h"
#include "ui/home/views/connect_button.h"
#include "ui/home/views/connect_control.h"
#include "ui/home/views/home_sections.h"
#include "ui/home/views/region_chooser.h"
#include "ui/menus/menu_item.h"
#include "ui/menus/menu_lists.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/icon_engine.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"
#include "vpn/nodes/nodes_store.h"
#include "vpn/vpn_controller.h"

namespace mirrow::app {
namespace {

using namespace std::chrono_literals;

constexpr int kLeadingWidth = 112;
constexpr int kLeadingGap = 8;
constexpr int kBarIcon = 24;
const QColor kWarningYellow = QColor::fromRgba(0xFFFBC02D);
const QColor kBadgeRed = QColor::fromRgba(0xFFE53935);
constexpr int kBadgeText = 10;

// The button has no parent yet; adding it to a layout that is installed on a widget gives it one,
// and with it an owner.
QToolButton *barButton(const QString &name)
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIconSize(QSize(kBarIcon, kBarIcon));
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// The tooltip and the name a screen reader says; set only when they differ, as each setting tells the
// accessibility layer.
void setBarTexts(QToolButton *button, const QString &name, const QString &tooltip)
{
    // Without a tooltip the caller's name stands in, so that a screen reader still has something
    // to say.
    const QString accessible = tooltip.isEmpty() ? name : tooltip;
    if (button->accessibleName() != accessible)
        button->setAccessibleName(accessible);
    // Qt shows a tooltip as rich text when it looks like markup, so the text is converted first.
    // The comparison uses the converted form because that is what the button holds.
    const QString tip = text::plainForRichSurface(tooltip);
    if (button->toolTip() != tip)
        button->setToolTip(tip);
}

}  // namespace

// `shown` is the caller's record of the glyph last set on this button. It is compared and updated
// here, so a refresh that changes neither code point nor colour builds no new icon.
void HomePage::setBarGlyph(QToolButton *button, BarGlyph glyph, BarGlyph &shown)
{
    if (glyph == shown)
        return;
    shown = glyph;
    button->setIcon(glyphIcon(glyph.icon, QColor::fromRgba(glyph.colour)));
}

HomePage::HomePage(HomeDependencies dependencies, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HomePage"));
    // Comes before the layout is built, because buildBody() reads the skin's views and the
    // navigation root from the state's dependencies.
    m_state = std::make_shared<HomePageState>(this, dependencies);

    m_leading = new QWidget;
    m_leading->setObjectName(QStringLiteral("homeLeading"));
    m_leadingLayout = new QHBoxLayout(m_leading);
    m_leadingLayout->setContentsMargins(0, 0, 0, 0);
    m_actions = new QWidget;
    m_actions->setObjectName(QStringLiteral("homeActions"));
    m_actionsLayout = new QHBoxLayout(m_actions);
    m_actionsLayout->setContentsMargins(0, 0, 0, 0);
    buildLeading();

    PageFrameConfig config;
    config.body = buildBody();
    config.leading = m_leading;
    config.leadingWidth = kLeadingWidth;
    config.actions = {m_actions};
    m_frame = new PageFrame(std::move(config), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    // The frame's paint event is how eventFilter() learns that the first frame is being drawn.
    m_frame->installEventFilter(this);

    connect(m_state.get(), &HomePageState::changed, this, &HomePage::refresh);
    connect(&LocaleModel::instance(), &Listenable::changed, this, &HomePage::refresh);
    connect(&menuListsChanged(), &Listenable::changed, this, &HomePage::refreshActions);
    // The stores may not be reachable yet. The refresh steps accept a missing user model: the
    // sign-in button is shown and the unread count is taken as 0.
    refresh();
    // The stores are those of the view tree the page is put into, which happens after it is built; it is
    // attached when shown if that comes first.
    QMetaObject::invokeMethod(this, &HomePage::attachStores, Qt::QueuedConnection);
}

void HomePage::showEvent(QShowEvent *event)
{
    // Runs before the base class handles the event, so the region chooser and the state's values
    // are in place when the page is first painted.
    attachStores();
    QWidget::showEvent(event);
}

void HomePage::attachStores()
{
    // Once, at whichever comes first: the turn after the page was built, or its showing.
    if (m_storesAttached)
        return;
    // Set before the work below, so a call that arrives while it runs returns at once and no
    // listener is connected twice.
    m_storesAttached = true;
    if (UserModel *users = readStore<UserModel>(this)) {
        connect(users, &Listenable::changed, this, [this] {
            // The state adapts to the new account first; the refresh after it then draws the
            // settled values.
            m_state->dependenciesChanged();
            refresh();
        });
    }
    if (NodesStore *nodes = readStore<NodesStore>(this))
        connect(nodes, &Listenable::changed, this, [this] { m_state->dropNodeNotAllowed(); });
    // If there is no chooser for this context, the slot stays in the column as an empty widget.
    if (RegionChooser *chooser = RegionChooser::forContext(this, m_chooserSlot))
        m_chooserSlot->layout()->addWidget(chooser);
    m_state->init();
    m_state->dependenciesChanged();
    refresh();
}

// Releasing m_state alone would not end the visit: a waiting coroutine can hold the state shared
// and outlive the page, so it is disposed explicitly.
HomePage::~HomePage() { m_state->dispose(); }

bool HomePage::eventFilter(QObject *watched, QEvent *event)
{
    // A filter sees the event before the frame paints, so the work is put off to a later turn of
    // the event loop, when this paint is over. The flag is set at once because more paints may
    // come before the timer fires. The event is passed on, so the frame still draws itself.
    if (watched == m_frame && event->type() == QEvent::Paint && !m_firstFrame) {
        m_firstFrame = true;
        std::weak_ptr<HomePageState> weak = m_state;
        QTimer::singleShot(0, this, [weak] {
            if (auto state = weak.lock())
                state->afterFirstFrame();
        });
    }
    return QWidget::eventFilter(watched, event);
}

QWidget *HomePage::buildBody()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("homeScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body lies on the page's own background: the scroll area and the column paint none, nor does the
    // viewport. Not said in a style sheet of the area's own: each move of a widget with one (into the page
    // frame, then the page into its navigator) styles its whole subtree again, here the whole body.
    scroll->viewport()->setAutoFillBackground(false);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const HomeViews &views = m_state->dependencies().views;

    // The skin's sections above the connect column.
    if (QWidget *header = homeHeader(views))
        layout->addWidget(header);

    // The unverified-tunnel warning.
    m_warning = new QWidget;
    m_warning->setObjectName(QStringLiteral("internetUnverifiedRow"));
    auto *warningLayout = new QHBoxLayout(m_warning);
    warningLayout->setContentsMargins(0, 4, 0, 0);
    warningLayout->setSpacing(5);
    warningLayout->addStretch(1);
    warningLayout->addWidget(new IconView(icons::kHostWarning, 16, kWarningYellow));
    m_warningText = plainLabel();
    m_warningText->setFont(textFont(12, true));
    m_warningText->setStyleSheet(QStringLiteral("color: %1;").arg(kWarningYellow.name()));
    warningLayout->addWidget(m_warningText);
    warningLayout->addStretch(1);
    layout->addWidget(m_warning);

    // The connect column: the control (with the alias skin's cards beside it), the status line and the
    // region chooser.
    layout->addSpacing(10);
    m_control = new ConnectControl;
    m_control->button()->setObjectName(QStringLiteral("connectButton"));
    m_control->button()->setFocusPolicy(Qt::StrongFocus);
    connect(m_control, &ConnectControl::tapped, this, [this] { m_state->onConnectTap(); });
    m_connect = m_control->button();
    // A null area means the control has no cards beside it and goes into the column alone,
    // centred.
    if (QWidget *area = connectAreaWithSideCards(views.cards, m_control)) {
        layout->addWidget(area);
    } else {
        layout->addWidget(m_control, 0, Qt::AlignHCenter);
    }
    layout->addSpacing(20);
    m_status = plainLabel();
    m_status->setObjectName(QStringLiteral("statusLine"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setFont(textFont(16, true));
    layout->addWidget(m_status);
    layout->addSpacing(20);
    // The region chooser reads the stores, so it comes once the page is in its view tree.
    m_chooserSlot = new QWidget;
    m_chooserSlot->setObjectName(QStringLiteral("regionChooserSlot"));
    auto *chooserLayout = new QHBoxLayout(m_chooserSlot);
    chooserLayout->setContentsMargins(0, 0, 0, 0);
    chooserLayout->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_chooserSlot);
    layout->addSpacing(5);
    layout->addStretch(1);
    m_footer = new HomeFooter(views.ads, m_state->dependencies().root, this, layout, [this] { refresh(); });
    // The column already has its layout at this point, as QScrollArea requires; the area takes
    // ownership of the column.
    scroll->setWidget(column);
    // The area fills the widget it is given; this one lies on the page's background.
    column->setAutoFillBackground(false);
    return scroll;
}

// Needs the widgets of buildLeading() and buildBody(), so it may run only after both. It is not
// told what changed: each part reads its values again, which makes repeated calls harmless.
void HomePage::refresh()
{
    refreshLeading();
    refreshActions();
    refreshConnectArea();
    m_footer->refresh();
}

void HomePage::buildLeading()
{
    m_leadingLayout->addSpacing(kLeadingGap);
    m_menuButton = barButton(QStringLiteral("homeMenuButton"));
    // The menu opens from the root navigator's context and not from this page; without such a
    // context the tap does nothing.
    connect(m_menuButton, &QToolButton::clicked, this, [] {
        if (QWidget *root = rootNavigatorKey().currentContext())
            openRoute(QStringLiteral("menu"), root);
    });
    m_leadingLayout->addWidget(m_menuButton);
    m_loginButton = barButton(QStringLiteral("homeLoginButton"));
    connect(m_loginButton, &QToolButton::clicked, this, [this] {
        UserModel *model = readStore<UserModel>(this);
        // Decided at the tap and not when the button was drawn. No model, no user or less than one
        // second of plan left starts the guest flow; a guest with five minutes left gets the
        // status dialog instead.
        if (!model || !model->user() || model->remainingPlanTime() < std::chrono::seconds(1))
            detach(m_state->startGuestFlow(false));
        else
            m_state->showGuestStatusDialog();
    });
    m_leadingLayout->addWidget(m_loginButton);
    m_leadingLayout->addStretch(1);
}

void HomePage::refreshLeading()
{
    const Skin &skin = Skin::current();
    const QRgb colour = skin.textColour().rgba();
    const bool menuShown = !skin.values().showsBottomNavigation;
    if (menuShown) {
        // The glyph and texts are set before the button is made visible, so it does not appear
        // with old ones. While hidden it is left alone and catches up here when it is shown again.
        setBarGlyph(m_menuButton, {char32_t(menuIconFor(QStringLiteral("menu")).toUInt()), colour}, m_menuGlyph);
        setBarTexts(m_menuButton, m_menuButton->objectName(), translate(QStringLiteral("menu"), QStringLiteral("Menu")));
    }
    m_menuButton->setVisible(menuShown);

    UserModel *users = readStore<UserModel>(this);
    // A guest has a user but is not signed in, so the button stays and takes the guest glyph. A
    // missing model also counts as not signed in.
    const bool loginShown = !users || !users->isSignedIn();
    if (loginShown) {
        const bool guest = users && users->user();
        setBarGlyph(m_loginButton, {guest ? icons::kGuestLogin : icons::kLogin, colour}, m_loginGlyph);
        setBarTexts(m_loginButton, m_loginButton->objectName(), translate(QStringLiteral("login")));
    }
    m_loginButton->setVisible(loginShown);
}

void HomePage::refreshActions()
{
    const QList<MenuItem> &items = homeToolbarMenus();
    const QColor colour = Skin::current().textColour();
    // Rebuilds on the first call, when no items are recorded yet, and on a change of menu or
    // colour. This must precede the badge update, since a rebuild replaces the messages button
    // that carries the badge.
    if (!m_actionItems || *m_actionItems != items || m_actionColour != colour)
        buildActions(items, colour);
    UserModel *users = readStore<UserModel>(this);
    refreshUnreadBadge(users ? users->unreadInAppCount() : 0);
}

void HomePage::buildActions(const QList<MenuItem> &items, const QColor &colour)
{
    clearLayout(m_actionsLayout);
    // The badge is a child of the messages button, so both pointers are cleared along with the old
    // buttons. They stay null if the new menu has no messages entry.
    m_messagesButton = nullptr;
    m_unreadBadge = nullptr;
    m_actionItems = items;
    m_actionColour = colour;
    // The click connections below use the button as their context, not the page, so the page is
    // held weakly and checked at each click.
    QPointer<QWidget> page(this);
    for (const MenuItem &item : items) {
        const QString route = item.value(QStringLiteral("route")).toString();
        const QVariant colourValue = item.value(QStringLiteral("color"));
        QToolButton *button = barButton(QStringLiteral("toolbar_") + route);
        // An entry's own colour, given as ARGB, wins over the plain icon colour, so such an icon
        // looks the same under each skin.
        button->setIcon(glyphIcon(char32_t(item.value(QStringLiteral("icon")).toUInt()),
                                  colourValue.isValid() ? QColor::fromRgba(colourValue.toUInt()) : colour));
        setBarTexts(button, button->objectName(), item.value(QStringLiteral("title")).toString());
        connect(button, &QToolButton::clicked, button, [page, route] {
            if (page)
                openRoute(route, page);
        });
        if (route == QLatin1String("inAppMessage"))
            m_messagesButton = button;
        m_actionsLayout->addWidget(button);
        // On a shown bar, at once rather than on the next turn.
        if (m_actions->isVisible())
            button->show();
    }
}

void HomePage::refreshUnreadBadge(int unread)
{
    if (!m_messagesButton)
        return;
    // A count of zero or less hides the badge but keeps the label, which the next positive count
    // reuses.
    if (unread <= 0) {
        if (m_unreadBadge)
            m_unreadBadge->hide();
        return;
    }
    const QString count = QString::number(unread);
    // isHidden() tells whether the badge itself was hidden, whereas isVisible() would also be
    // false while the page is off screen and the work would be repeated for nothing.
    if (m_unreadBadge && !m_unreadBadge->isHidden() && m_unreadBadge->text() == count)
        return;
    if (!m_unreadBadge) {
        m_unreadBadge = plainLabel(QString(), m_messagesButton);
        m_unreadBadge->setObjectName(QStringLiteral("unreadBadge"));
        m_unreadBadge->setFont(textFont(kBadgeText, true));
        m_unreadBadge->setAlignment(Qt::AlignCenter);
        m_unreadBadge->setStyleSheet(QStringLiteral("background: %1; color: white; padding: 4px; border-radius: 9px;")
                                         .arg(kBadgeRed.name()));
    }
    m_unreadBadge->setText(count);
    m_unreadBadge->adjustSize();
    // Keeps the badge at least as wide as it is high, so a single digit does not make it narrow: a
    // label of 12 by 18 becomes 18 by 18. The width must be read after this step.
    m_unreadBadge->setMinimumWidth(m_unreadBadge->height());
    const int width = m_unreadBadge->width();
    // The size hint is used because the button may not have been laid out yet. With a hint of 32
    // and a badge 18 wide, x is 32 - 18 - 6 + 9 = 17.
    m_unreadBadge->move(m_messagesButton->sizeHint().width() - width - 6 + width / 2, 1);
    m_unreadBadge->show();
}

void HomePage::refreshConnectArea()
{
    const HomePageState &state = *m_state;
    const ConnectAreaValues &look = connectAreaValues();

    // Only a failed check brings up the warning; a pending one does not. It also stays away where
    // an unverified tunnel is switched off, as there is then no tunnel to warn about.
    m_warning->setVisible(state.shownTunneled() && state.shownConnected() == Verification::Failed &&
                          !state.unverifiedDisconnects());
    m_warningText->setText(translate(QStringLiteral("internet_unverified")));

    ConnectControlState control;
    control.statusWord = state.statusWord();
    control.tunneled = state.shownTunneled();
    control.global = state.shownGlobal();
    m_control->setState(control);
    m_control->button()->setAccessibleName(state.statusText());
    // A picture still being looked up is kept apart from a finished lookup, whose path may be an
    // empty optional.
    if (state.connectionPicturePending())
        m_control->setPicturePending();
    else
        m_control->setPicturePath(state.connectionPicture());

    m_status->setText(state.statusText());
    setOwnStyleSheet(m_status, QStringLiteral("color: %1;").arg(look.statusLine.name()));
}

}  // namespace mirrow::app
