#include "root_app.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <QVBoxLayout>

#include "api/access/access_model.h"
#include "api/hosts/host_registry.h"
#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/navigation/deep_link_listener.h"
#include "core/prefs/preferences_store.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "core/router/router.h"
#include "core/router/store_providers.h"
#include "core/service_locator.h"
#include "first_frame.h"
#include "navigator_root_view.h"
#include "routes.h"
#include "store/store_model.h"
#include "ui/menus/menu_pages.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/skin/assets.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/update_download_dialog.h"
#include "ui/shell/widgets/focus_ring.h"
#include "vpn/nodes/nodes_store.h"

namespace mirrow::app {
namespace {

QLocale localeOfLanguage(const QString &language)
{
    if (language == QLatin1String("zh_hans"))
        return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QString displayNameOf(const QString &language)
{
    return language == QLatin1String("zh_hans") ? QStringLiteral("Mirrow加速器") : QStringLiteral("MirrowVPN");
}

// The home screen shows its wake-up placement after a resume unless an ad was opened meanwhile.
QCoro::Task<> clearInterstitialMark(std::shared_ptr<PreferencesStore> preferences)
{
    co_await preferences->prefsSetBool(QStringLiteral("lastInterstitialAdOpened"), false);
}

// A slow service must not keep the accesses of a restored session from the pages for long.
constexpr auto kAccessRefreshLimit = std::chrono::seconds(5);

// The secure storage did not answer at start: the user hears why, and that the sign-in is kept and read
// again (the model tries on its own until the storage answers).
void tellStoredSessionUnreadable(const QString &reason)
{
    QWidget *context = rootNavigatorKey().currentContext();
    if (!context)
        return;
    AppDialogConfig config;
    config.icon = Skin::current().errorIcon();
    config.title = translate(QStringLiteral("secure_storage_unreadable_title"));
    config.titleColor = kFailureRed;
    config.message = translate(QStringLiteral("secure_storage_unreadable_msg"), std::nullopt,
                               {{QStringLiteral("reason"), reason}});
    showAppDialog(context, std::move(config), {true, QStringLiteral("secureStorageUnreadableDialog")});
}

// The stored session comes back at start and is checked with the service at once, so a session that was
// ended elsewhere ends here too.
QCoro::Task<> restoreSession(QPointer<UserModel> users, QPointer<AccessModel> accesses)
{
    if (!users)
        co_return;
    const AsyncResult<std::optional<User>> loaded = users->sessionLoaded();
    const std::optional<User> stored = co_await loaded;
    if (users && !users->storedSessionProblem().isEmpty())
        tellStoredSessionUnreadable(users->storedSessionProblem());
    if (users && stored && !stored->token.isEmpty())
        co_await users->refreshUser();
    // The accesses follow the checked session, so the plan pages and the session's current access agree.
    if (!users || !accesses || !users->isSignedIn())
        co_return;
    const std::optional<QString> token = users->user()->token;
    QCoro::Task<> refreshing = accesses->refreshAccesses(token, kAccessRefreshLimit);
    co_await std::move(refreshing);
}

// The store page asks again only for lists older than this.
constexpr auto kPlansMaxAge = std::chrono::seconds(10);

QCoro::Task<> preloadPlans(QPointer<StoreModel> store, QString token)
{
    if (store)
        co_await store->loadPlans(QStringLiteral("buy"), token, {.maxAge = kPlansMaxAge});
}

// The plans on sale are fetched for each account that signs in, so the store opens on current lists.
void loadPlansForEachAccount(QObject *owner, QPointer<UserModel> users, QPointer<StoreModel> store)
{
    auto lastUid = std::make_shared<std::optional<QString>>();
    auto follow = [users, store, lastUid] {
        if (!users || !store)
            return;
        const std::optional<User> &user = users->user();
        const std::optional<QString> uid = users->isSignedIn() && user ? user->uid : std::nullopt;
        if (uid == *lastUid)
            return;
        *lastUid = uid;
        if (uid)
            detach(preloadPlans(store, user->token));
    };
    QObject::connect(users, &Listenable::changed, owner, follow);
    follow();
}

}  // namespace

RootApp::RootApp(RootDependencies dependencies, QWidget *parent, StyleSheetTiming styleSheetTiming)
    : QWidget(parent), m_navigation(dependencies.navigation), m_shell(dependencies.shell),
      m_stores(new StoreProviders(this))
{
    setObjectName(QStringLiteral("RootApp"));
    // The pages reach the navigation and the shell the way they reach the stores: from the root of their tree.
    m_stores->provideExisting<Navigation>(&m_navigation);
    m_stores->provideExisting<LentShell>(&m_shell);
    LocaleModel &locale = LocaleModel::instance();
    m_stores->provideExisting<LocaleModel>(&locale);
    m_stores->provide<UserModel>([session = dependencies.session] { return new UserModel(session); });
    m_stores->provide<NodesStore>([nodes = dependencies.nodes] { return new NodesStore(nodes); });
    StoreProviders *stores = m_stores;
    m_stores->provide<StoreModel>(
        [stores, services = dependencies.store]() mutable {
            services.users = [stores] { return stores->read<UserModel>(); };
            return new StoreModel(std::move(services));
        });
    m_stores->provide<AccessModel>([] { return new AccessModel; });

    installPageServices();
    // The kit's look serves every page and every dialog the core asks for.
    if (styleSheetTiming == StyleSheetTiming::Now)
        applyTheme(this);
    else
        applyThemeAfterFirstFrame(this);
    setAutoFillBackground(true);
    AppPages pages = appPages(dependencies);
    pages.navigation = &m_navigation;
    m_router = createAppRouter(pages, this);
    connect(m_router, &Router::topChanged, &appTopChanged(), &Listenable::notifyListeners);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = m_router->createView(this);
    layout->addWidget(m_view);
    new FocusRing(this);

    applyAppViewSettings();
    connect(&locale, &Listenable::changed, this, &RootApp::applyAppViewSettings);
    initState();
}

void RootApp::keyPressEvent(QKeyEvent *event)
{
    auto *navigator = qobject_cast<Navigator *>(m_view);
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && navigator &&
        navigator->backFromEscape()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

RootApp::~RootApp()
{
    if (m_qtTranslator)
        QCoreApplication::removeTranslator(m_qtTranslator);
}

void RootApp::initState()
{
    m_deepLinks = listenDeepLinks(&m_navigation);
    // The root state follows the app's lifecycle; what a resume does is the home screen's business.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_lifecycleState = gui->applicationState();
        connect(gui, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { m_lifecycleState = state; });
    }
    if (UserModel *users = m_stores->read<UserModel>()) {
        detach(restoreSession(users, m_stores->read<AccessModel>()));
        loadPlansForEachAccount(this, users, m_stores->read<StoreModel>());
    }
    // The node lists (and with them the public address and country) load at start. Before a host is confirmed
    // a fetch never counts as fresh, so it would be made a second time: then the splash's initial data loads
    // them once discovery has confirmed one. Nothing waits for them, so their requests (name lookups,
    // sockets) start once the first frame is drawn rather than before it.
    engine::afterFirstFrame([root = QPointer<RootApp>(this)] {
        if (!root || !HostRegistry::instance().hostConfirmed())
            return;
        if (NodesStore *nodes = root->m_stores->read<NodesStore>())
            detach(nodes->refreshNodes(false, std::chrono::seconds(5)));
    });
    auto &locator = ServiceLocator::instance();
    if (locator.isReady<PreferencesStore>()) {
        m_preferences = locator.get<PreferencesStore>();
        detach(clearInterstitialMark(m_preferences));
    }
}

void RootApp::applyAppViewSettings()
{
    const QString language = LocaleModel::instance().language();
    setWindowTitle(displayNameOf(language));
    setLocale(localeOfLanguage(language));

    if (m_qtTranslator) {
        QCoreApplication::removeTranslator(m_qtTranslator);
        delete m_qtTranslator;
        m_qtTranslator = nullptr;
    }
    if (language == QLatin1String("en"))
        return;
    auto *translator = new QTranslator(this);
    if (translator->load(localeOfLanguage(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        m_qtTranslator = translator;
    } else {
        delete translator;
    }
}

}  // namespace mirrow::app
