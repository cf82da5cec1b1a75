/*
 * Builds the tabbed node picker and keeps its tabs, labels, notice and country button in step with
 * the user, the node store, the language and the remote configuration. The constructor makes the
 * widgets without tabs; a queued attachStores then finds the stores, ties their change signals to
 * rebuild and dependenciesChanged, and detaches start, which loads the configuration first and the
 * nodes second. The tab set comes from the page's rules, and the lists are replaced only when that
 * set differs. The coroutines outlive single events, so after a wait they check that the page
 * still exists or leave its members alone.
 */
#include "nodes_page.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "api/api_client.h"
#include "api/session/user_model.h"
#include "config/config_refresh.h"
#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/logs/caught.h"
#include "core/navigation/links.h"
#include "core/navigation/navigation.h"
#include "core/prefs/preferences_store.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "core/router/store_providers.h"
#include "core/service_locator.h"
#include "node_list.h"
#include "nodes_notice_bar.h"
#include "ui/menus/menu_item.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/confirm_dialog.h"
#include "ui/shell/screen_disposal.h"
#include "ui/shell/shell_dependencies.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/html_content_view.h"
#include "ui/shell/widgets/icon_engine.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/notice_marquee.h"
#include "ui/shell/widgets/page_frame.h"
#include "vpn/nodes/nodes_store.h"

namespace mirrow::app {
namespace {

// The number stored here grows as the tier pop-up closes; the constructor reads it and
// showTierPopup writes it.
const QString kPopupCountKey = QStringLiteral("nodeDiffPopupCount");
// The tab whose first taps explain the difference between the two paid tiers.
constexpr int kVipTab = 2;
// The configuration may be this old when the page opens.
constexpr auto kConfigMaxAge = std::chrono::seconds(60);
// The thin bar over the lists while the node list loads: light blue.
const QColor kLoadingColour(0x40, 0xC4, 0xFF);
constexpr int kLoadingHeight = 3;
constexpr int kActionIconSize = 24;
constexpr int kPopupIconSize = 48;
constexpr int kCountryTextSize = 16;

// Gives null while the store is not ready, so each use of m_prefs is guarded and the count then
// lives only as long as the page.
std::shared_ptr<PreferencesStore> locatorPreferences() { return ServiceLocator::instance().getIfReady<PreferencesStore>(); }

// Asks the API client whether a request marked "node_list" is under way. Without a ready client
// nothing counts as loading, and get is not reached.
bool nodeListLoading()
{
    auto &locator = ServiceLocator::instance();
    if (!locator.isReady<ApiClient>())
        return false;
    return locator.get<ApiClient>()->marks().isInFlight(QStringLiteral("node_list"));
}

// The menu's icon for "country" is read as a decimal code point. Text that is not a number, or a
// zero, falls back to the built-in glyph.
char32_t countryIcon()
{
    bool ok = false;
    const uint code = menuIconFor(QStringLiteral("country")).toUInt(&ok);
    return ok && code ? char32_t(code) : icons::kCountry;
}

}  // namespace

// The numbers are positions in the list nodesPageTabs returns, so the two must change together. An
// absent type equals neither text and gives 0.
int NodesPage::initialTabFor(const std::optional<QString> &type)
{
    if (type == QLatin1String("regular"))
        return 1;
    if (type == QLatin1String("vip"))
        return 2;
    return 0;
}

// Lays out the page with no tabs in it; those need the stores and come with the first rebuild.
// Reading the stored pop-up count may throw, which leaves it at 0 and lets the page open.
NodesPage::NodesPage(TourRequests &tours, ConfigRefresh &config, std::optional<QString> type, int initialTab,
                     QWidget *parent)
    : QWidget(parent),
      m_tours(tours),
      m_config(config),
      m_type(std::move(type)),
      m_initialTab(initialTab),
      m_prefs(locatorPreferences())
{
    setObjectName(QStringLiteral("nodesPage"));
    if (m_prefs) {
        try {
            m_popupCount = int(m_prefs->prefsGetInt(kPopupCountKey).value_or(0));
        } catch (...) {
            // A value of another kind counts as none.
            logCaught(QStringLiteral("Reading the page's node argument"));
        }
    }

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_notice = new NodesNoticeBar(body);
    m_notice->hide();
    // The coroutine lambda captures nothing and takes its data as parameters. Parameters are kept
    // in the coroutine's frame, while captures would die with the temporary lambda at its first
    // suspension.
    connect(m_notice, &NodesNoticeBar::tapped, this, [this] {
        OpenLinkOptions options;
        options.type = QStringLiteral("launch_url_nodes_notice_bar");
        options.trust = LinkTrust::Service;
        detach([](const Navigation *navigation, OpenLinkOptions how) -> QCoro::Task<> {
            const QString link = RemoteConfig::instance().text(QStringLiteral("nodes_notice_bar_link"));
            auto open = openLink(navigation, link, std::move(how));
            co_await open;
        }(navigationOf(this), options));
    });
    column->addWidget(m_notice);
    m_tabBar = new QTabBar(body);
    m_tabBar->setObjectName(QStringLiteral("nodesTabs"));
    m_tabBar->setExpanding(true);
    m_tabBar->setDrawBase(false);
    column->addWidget(m_tabBar);

    auto *stack = new QWidget(body);
    auto *grid = new QGridLayout(stack);
    grid->setContentsMargins(0, 0, 0, 0);
    m_views = new QStackedWidget(stack);
    m_views->setObjectName(QStringLiteral("nodesTabViews"));
    // The lists and the loading bar share cell 0,0, so the bar lies over the top edge of the lists
    // and showing it does not shift them.
    grid->addWidget(m_views, 0, 0);
    m_loading = new QProgressBar(stack);
    m_loading->setObjectName(QStringLiteral("nodesLoading"));
    // An empty range turns the bar into a busy indicator, since the progress of the load is not
    // known.
    m_loading->setRange(0, 0);
    m_loading->setTextVisible(false);
    m_loading->setFixedHeight(kLoadingHeight);
    m_loading->setStyleSheet(QStringLiteral("QProgressBar{border:none;background:transparent;}"
                                            "QProgressBar::chunk{background:%1;}")
                                 .arg(kLoadingColour.name()));
    m_loading->hide();
    grid->addWidget(m_loading, 0, 0, Qt::AlignTop);
    column->addWidget(stack, 1);
    connect(m_tabBar, &QTabBar::currentChanged, m_views, &QStackedWidget::setCurrentIndex);
    // This signal comes from clicks, also on the tab already current, and not from
    // setCurrentIndex. Opening the page on the VIP tab therefore does not raise the pop-up.
    connect(m_tabBar, &QTabBar::tabBarClicked, this, &NodesPage::tabTapped);

    m_country = new QToolButton;
    m_country->setObjectName(QStringLiteral("nodesCountry"));
    m_country->setAccessibleName(translate(QStringLiteral("country_title")));
    m_country->setIcon(glyphIcon(countryIcon(), Skin::current().textColour()));
    m_country->setIconSize(QSize(kActionIconSize, kActionIconSize));
    m_country->setAutoRaise(true);
    connect(m_country, &QToolButton::clicked, this, [this] { detach(showCountryDialog()); });

    m_frame = new PageFrame({.body = body, .titleText = translate(QStringLiteral("nodes_title")), .actions = {m_country}});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    // The stores are those of the view tree the page is put into, which happens after it is built.
    QMetaObject::invokeMethod(this, &NodesPage::attachStores, Qt::QueuedConnection);
}

NodesPage::~NodesPage()
{
    // The tab bar's signals reach this page; none may arrive while its children are torn down.
    ScreenDisposal(this).control(m_tabBar).control(m_country).run();
}

NoticeMarquee *NodesPage::noticeBar() const { return m_notice->marquee(); }

// An index without a page gives null, as the cast passes a null widget through.
NodeList *NodesPage::listAt(int index) const { return qobject_cast<NodeList *>(m_views->widget(index)); }

// Runs once from the event loop. A node store in the view tree wins over the active one; either
// store may still be null, and the page then works without its signals.
void NodesPage::attachStores()
{
    m_store = readStore<NodesStore>(this);
    if (!m_store)
        m_store = NodesStore::active();
    m_users = readStore<UserModel>(this);
    const auto changed = [this] {
        rebuild();
        dependenciesChanged();
    };
    if (m_store)
        connect(m_store, &Listenable::changed, this, changed);
    if (m_users)
        connect(m_users, &Listenable::changed, this, changed);
    connect(&LocaleModel::instance(), &Listenable::changed, this, changed);
    // Called by hand before start, so the tabs exist and the present country is recorded before
    // anything loads.
    changed();
    detach(start());
}

// Recomputes everything that depends on the user, the nodes, the language or the configuration. It
// runs on each change signal, so it leaves the lists alone while the tab set is equal; otherwise
// every store update would throw them away.
void NodesPage::rebuild()
{
    const bool admin = m_users && m_users->isAdmin();
    const bool newUser = m_users && m_users->isNewUser();
    const bool useSignup = m_store && usesSignupNodes(newUser, admin, m_store->enabledNodes(), m_store->disabledNodes());
    QList<NodesTab> tabs = nodesPageTabs(admin, useSignup);
    if (tabs != m_tabs)
        rebuildTabs(std::move(tabs));
    // The labels are set even when the tabs stay, because a change of language alters the text but
    // not the keys compared above.
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabBar->setTabText(i, translateFirst(m_tabs[i].labelKeys));

    const RemoteConfig &config = RemoteConfig::instance();
    m_country->setVisible(countryButtonShown(config.text(QStringLiteral("country_icon_hidden")),
                                             LocaleModel::instance().chosenCountry(), admin));
    const QString notice = config.text(QStringLiteral("nodes_notice_bar"));
    m_notice->setText(notice);
    m_notice->setVisible(!notice.isEmpty());
    refreshLoadingBar();
}

// Drops the old lists and builds one per tab, keeping the tab bar and the stacked views index for
// index. The same index must mean the same tab in both, as the tab bar's signal drives the views.
void NodesPage::rebuildTabs(QList<NodesTab> tabs)
{
    const bool first = m_tabs.isEmpty();
    const int previous = m_tabBar->currentIndex();
    // Removing and adding tabs would emit currentChanged and move the half-built views. The
    // blocker holds until the method returns, which is why the views' index is set explicitly at
    // the end.
    const QSignalBlocker quiet(m_tabBar);
    while (m_tabBar->count() > 0)
        m_tabBar->removeTab(0);
    // removeWidget only takes the list out of the stack and leaves it alive, so it is deleted
    // here.
    while (QWidget *list = m_views->widget(0)) {
        m_views->removeWidget(list);
        delete list;
    }
    m_tabs = std::move(tabs);
    for (const NodesTab &tab : std::as_const(m_tabs)) {
        m_tabBar->addTab(translateFirst(tab.labelKeys));
        m_views->addWidget(new NodeList(tab.type, m_store, m_users, m_views));
    }
    // The starting tab applies only to the first build; later builds keep the user's position.
    const int wanted = first ? m_initialTab : previous;
    // Keeps the position inside the new set: an admin on tab 3 who loses that role has three tabs
    // left, and clamp(3, 0, 2) gives 2. The bounds hold because nodesPageTabs returns at least
    // three tabs.
    const int index = std::clamp(wanted, 0, int(m_tabs.size()) - 1);
    m_tabBar->setCurrentIndex(index);
    m_views->setCurrentIndex(index);
}

// Reloads the nodes when the chosen country differs from the one seen last. The first call has
// nothing to compare with and only records the country, leaving the first load to start.
void NodesPage::dependenciesChanged()
{
    const QString chosen = LocaleModel::instance().chosenCountry();
    if (m_lastCountry && *m_lastCountry != chosen && m_store) {
        detach(m_store->refreshNodes());
        refreshLoadingBar();
    }
    m_lastCountry = chosen;
}

// Takes the state at the moment of the call and does not follow it, so it has to be called again
// around the points where a load begins or ends.
void NodesPage::refreshLoadingBar() { m_loading->setVisible(nodeListLoading()); }

// Opens the explanation while the count is under the configured limit: with a limit of 3, counts
// 0, 1 and 2 open it and 3 does not. The open flag stops a second tap from stacking another
// dialog.
void NodesPage::tabTapped(int index)
{
    if (index != kVipTab || m_popupOpen || m_popupCount >= RemoteConfig::instance().derived().popupDisplayLimit)
        return;
    detach(showTierPopup());
}

// Waits for the configuration before asking for nodes. The page or its store may go during either
// wait, hence the checks after each one.
QCoro::Task<> NodesPage::start()
{
    QPointer<NodesPage> self(this);
    RefreshConfigOptions options;
    options.maxAge = std::chrono::duration_cast<std::chrono::milliseconds>(kConfigMaxAge);
    auto config = m_config.refresh(options);
    co_await config;
    QPointer<NodesStore> store = self ? self->m_store : nullptr;
    if (!store)
        co_return;
    // The load is called first and awaited later, so that the bar can be refreshed in between,
    // while the request may be in flight.
    auto nodes = store->refreshNodes();
    if (self)
        self->refreshLoadingBar();
    co_await nodes;
    if (!self)
        co_return;
    self->refreshLoadingBar();
    // Once its lists are in; a page that went shows none.
    self->m_tours.showProductTour(QStringLiteral("nodes"));
}

// Shows the comparison of the two tiers, then counts the showing and stores the count. If the page
// goes while the dialog is open, nothing is counted.
QCoro::Task<> NodesPage::showTierPopup()
{
    QPointer<NodesPage> self(this);
    // Set before the first suspension, because tabTapped can run again as soon as control returns
    // to the event loop.
    m_popupOpen = true;
    const QColor accent = Skin::current().accent();
    AppDialogConfig config;
    config.icon = new IconView(icons::kPremium, kPopupIconSize, accent);
    config.icon->setObjectName(QStringLiteral("tierPopupIcon"));
    config.title = translate(QStringLiteral("regular_vs_vip_title"));
    config.titleColor = accent;
    config.message = translate(QStringLiteral("regular_vs_vip_body"));
    config.buttonLabel = translate(QStringLiteral("popup_dismiss"));
    // Starts from the last choice made on this page; the choice itself is not stored, only its
    // effect on the count.
    config.checkboxValue = m_notShowAgain;
    config.checkboxLabel = translate(QStringLiteral("not_show_again"));
    // The dialog may call this after the page is gone, so it holds a guarded pointer instead of
    // the page itself.
    config.onCheckboxChanged = [self](bool value) {
        if (self)
            self->m_notShowAgain = value;
    };
    AsyncResult<QVariant> closed = showAppDialog(this, std::move(config));
    try {
        co_await closed;
    } catch (...) {
        // However it closed, it counts as shown.
        logCaught(QStringLiteral("Showing the tier pop-up"));
    }
    if (!self)
        co_return;
    m_popupOpen = false;
    m_popupCount = popupCountAfterClose(m_popupCount, RemoteConfig::instance().derived().popupDisplayLimit, m_notShowAgain);
    // The local copy keeps the preferences alive during the write even if the page is destroyed.
    // No member is touched after this wait.
    if (std::shared_ptr<PreferencesStore> prefs = m_prefs) {
        auto stored = prefs->prefsSetInt(kPopupCountKey, m_popupCount);
        co_await stored;
    }
}

// Explains which country the list is for and offers the way to the country settings. After the
// wait it uses no member, so it needs no check that the page still exists.
QCoro::Task<> NodesPage::showCountryDialog()
{
    LocaleModel &locale = LocaleModel::instance();
    const QString chosen = locale.chosenCountry();
    // Without a chosen country the key is "country_location_empty_msg"; with one it is
    // "country_location_msg", the same as the fallback on the next line.
    const QString own = QStringLiteral("country_location_%1msg").arg(chosen.isEmpty() ? QStringLiteral("empty_") : QString());
    const QString message = translateFirst({own, QStringLiteral("country_location_msg")});
    auto *text = new HtmlContentView(countryLocationHtml(message, locale.countryDisplayName(locale.localeOf())),
                                     htmlBodyStyle(QColor(Qt::black), kCountryTextSize), false);
    text->setObjectName(QStringLiteral("countryLocationText"));
    text->setStyleSheet(QStringLiteral("color:#000000;font-size:%1px;").arg(kCountryTextSize));

    ConfirmDialogConfig config;
    config.title = translate(QStringLiteral("country_title"));
    config.content = {text};
    config.confirmLabel = translate(QStringLiteral("country_settings"));
    config.confirmColor = Skin::current().accent();
    config.showCancel = true;
    AsyncResult<QVariant> answered = showConfirmDialog(this, std::move(config));
    QVariant answer;
    try {
        answer = co_await answered;
    } catch (...) {
        logCaught(QStringLiteral("Showing the country dialog"));
        co_return;
    }
    // Only a real boolean true goes on. The type is tested because toBool would also accept other
    // values, such as a non-zero number. The route opens from the root navigator, as this page may
    // have closed meanwhile.
    if (answer.metaType().id() == QMetaType::Bool && answer.toBool())
        openRoute(QStringLiteral("country"), rootNavigatorKey().currentContext());
}

}  // namespace mirrow::app
