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

QToolButton *barButton(char32_t icon, const QColor &colour, const QString &name, const QString &tooltip)
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setAccessibleName(tooltip.isEmpty() ? name : tooltip);
    button->setToolTip(text::plainForRichSurface(tooltip));
    button->setAutoRaise(true);
    button->setIcon(glyphIcon(icon, colour));
    button->setIconSize(QSize(kBarIcon, kBarIcon));
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

}  // namespace

QList<QWidget *> homeToolbarActions(QWidget *context, int unreadMessages)
{
    QList<QWidget *> actions;
    QPointer<QWidget> page(context);
    for (const MenuItem &item : homeToolbarMenus()) {
        const QString route = item.value(QStringLiteral("route")).toString();
        const QVariant colourValue = item.value(QStringLiteral("color"));
        const QColor colour = colourValue.isValid() ? QColor::fromRgba(colourValue.toUInt()) : Skin::current().textColour();
        QToolButton *button = barButton(char32_t(item.value(QStringLiteral("icon")).toUInt()), colour,
                                        QStringLiteral("toolbar_") + route, item.value(QStringLiteral("title")).toString());
        QObject::connect(button, &QToolButton::clicked, button, [page, route] {
            if (page)
                openRoute(route, page);
        });
        if (route == QLatin1String("inAppMessage") && unreadMessages > 0) {
            auto *badge = plainLabel(QString::number(unreadMessages), button);
            badge->setObjectName(QStringLiteral("unreadBadge"));
            badge->setFont(textFont(kBadgeText, true));
            badge->setAlignment(Qt::AlignCenter);
            badge->setStyleSheet(QStringLiteral("background: %1; color: white; padding: 4px; border-radius: 9px;")
                                     .arg(kBadgeRed.name()));
            badge->adjustSize();
            badge->setMinimumWidth(badge->height());
            badge->move(button->sizeHint().width() - badge->width() - 6 + badge->width() / 2, 1);
        }
        actions.append(button);
    }
    return actions;
}

HomePage::HomePage(HomeDependencies dependencies, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HomePage"));
    m_state = std::make_shared<HomePageState>(this, dependencies);

    m_leading = new QWidget;
    m_leading->setObjectName(QStringLiteral("homeLeading"));
    m_leadingLayout = new QHBoxLayout(m_leading);
    m_leadingLayout->setContentsMargins(0, 0, 0, 0);
    m_actions = new QWidget;
    m_actions->setObjectName(QStringLiteral("homeActions"));
    m_actionsLayout = new QHBoxLayout(m_actions);
    m_actionsLayout->setContentsMargins(0, 0, 0, 0);

    PageFrameConfig config;
    config.body = buildBody();
    config.leading = m_leading;
    config.leadingWidth = kLeadingWidth;
    config.actions = {m_actions};
    m_frame = new PageFrame(std::move(config), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->installEventFilter(this);

    connect(m_state.get(), &HomePageState::changed, this, &HomePage::refresh);
    connect(&LocaleModel::instance(), &Listenable::changed, this, &HomePage::refresh);
    refresh();
    // The stores are those of the view tree the page is put into, which happens after it is built; it is
    // attached when shown if that comes first.
    QMetaObject::invokeMethod(this, &HomePage::attachStores, Qt::QueuedConnection);
}

void HomePage::showEvent(QShowEvent *event)
{
    attachStores();
    QWidget::showEvent(event);
}

void HomePage::attachStores()
{
    // Once, at whichever comes first: the turn after the page was built, or its showing.
    if (m_storesAttached)
        return;
    m_storesAttached = true;
    if (UserModel *users = readStore<UserModel>(this)) {
        connect(users, &Listenable::changed, this, [this] {
            m_state->dependenciesChanged();
            refresh();
        });
    }
    if (NodesStore *nodes = readStore<NodesStore>(this))
        connect(nodes, &Listenable::changed, this, [this] { m_state->dropNodeNotAllowed(); });
    if (RegionChooser *chooser = RegionChooser::forContext(this, m_chooserSlot))
        m_chooserSlot->layout()->addWidget(chooser);
    m_state->init();
    m_state->dependenciesChanged();
    refresh();
}

HomePage::~HomePage() { m_state->dispose(); }

bool HomePage::eventFilter(QObject *watched, QEvent *event)
{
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
    scroll->setWidget(column);
    // The area fills the widget it is given; this one lies on the page's background.
    column->setAutoFillBackground(false);
    return scroll;
}

void HomePage::refresh()
{
    refreshLeading();
    refreshActions();
    refreshConnectArea();
    m_footer->refresh();
}

void HomePage::refreshLeading()
{
    clearLayout(m_leadingLayout);
    m_leadingLayout->addSpacing(kLeadingGap);
    const Skin &skin = Skin::current();
    if (!skin.values().showsBottomNavigation) {
        const char32_t icon = char32_t(menuIconFor(QStringLiteral("menu")).toUInt());
        QToolButton *menu = barButton(icon, skin.textColour(), QStringLiteral("homeMenuButton"),
                                      translate(QStringLiteral("menu"), QStringLiteral("Menu")));
        connect(menu, &QToolButton::clicked, this, [] {
            if (QWidget *root = rootNavigatorKey().currentContext())
                openRoute(QStringLiteral("menu"), root);
        });
        m_leadingLayout->addWidget(menu);
    }
    UserModel *users = readStore<UserModel>(this);
    if (!users || !users->isSignedIn()) {
        const bool guest = users && users->user();
        QToolButton *login = barButton(guest ? icons::kGuestLogin : icons::kLogin, skin.textColour(),
                                       QStringLiteral("homeLoginButton"), translate(QStringLiteral("login")));
        connect(login, &QToolButton::clicked, this, [this] {
            UserModel *model = readStore<UserModel>(this);
            if (!model || !model->user() || model->remainingPlanTime() < std::chrono::seconds(1))
                detach(m_state->startGuestFlow(false));
            else
                m_state->showGuestStatusDialog();
        });
        m_leadingLayout->addWidget(login);
    }
    m_leadingLayout->addStretch(1);
}

void HomePage::refreshActions()
{
    clearLayout(m_actionsLayout);
    UserModel *users = readStore<UserModel>(this);
    for (QWidget *action : homeToolbarActions(this, users ? users->unreadInAppCount() : 0))
        m_actionsLayout->addWidget(action);
}

void HomePage::refreshConnectArea()
{
    const HomePageState &state = *m_state;
    const ConnectAreaValues &look = connectAreaValues();

    m_warning->setVisible(state.shownTunneled() && state.shownConnected() == Verification::Failed &&
                          !state.unverifiedDisconnects());
    m_warningText->setText(translate(QStringLiteral("internet_unverified")));

    ConnectControlState control;
    control.statusWord = state.statusWord();
    control.tunneled = state.shownTunneled();
    control.global = state.shownGlobal();
    m_control->setState(control);
    m_control->button()->setAccessibleName(state.statusText());
    if (state.connectionPicturePending())
        m_control->setPicturePending();
    else
        m_control->setPicturePath(state.connectionPicture());

    m_status->setText(state.statusText());
    setOwnStyleSheet(m_status, QStringLiteral("color: %1;").arg(look.statusLine.name()));
}

}  // namespace mirrow::app
