#pragma once

#include <QWidget>
#include <memory>

#include "api/session/session_dependencies.h"
#include "config/identity_switch.h"
#include "core/navigation/navigation.h"
#include "routes.h"
#include "store/store_model.h"
#include "vpn/nodes/nodes_dependencies.h"
#include "ui/shell/shell_dependencies.h"
#include "ui/shell/skin/theme.h"

class QTranslator;

namespace mirrow::app {

class DeepLinkListener;
class PreferencesStore;
class Router;
class StoreProviders;

// What the stores the root view lends its pages are built with, its navigation's neighbours, the shell it
// holds, and what its pages take; the composition root builds it.
struct RootDependencies {
    SessionDependencies session;
    NodesDependencies nodes;
    NavigationDependencies navigation;
    ShellDependencies shell;
    IdentitySwitchDependencies identitySwitch;
    PageDependencies pages;
    // The store model's services; the root view points their `users` at the user model it lends.
    StoreModel::Services store;
};

// The root of the interface once the app has started: it lends the shared stores, its navigation and the
// shell the kit's widgets reach to every page (StoreProviders), owns the app's router and shows its pages.
class RootApp : public QWidget {
    Q_OBJECT
public:
    // `styleSheetTiming`: when the kit's style sheet reaches the tree; the program's start applies it after
    // the splash's first frame.
    explicit RootApp(RootDependencies dependencies, QWidget *parent = nullptr,
                     StyleSheetTiming styleSheetTiming = StyleSheetTiming::Now);
    ~RootApp() override;

    Router *router() const { return m_router; }
    StoreProviders *stores() const { return m_stores; }
    // The app's lifecycle state as last reported to the root state.
    Qt::ApplicationState lifecycleState() const { return m_lifecycleState; }

protected:
    // Esc with no control holding the keyboard still goes back from the page.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void initState();
    // Title, locale and the translations of Qt's own controls, again whenever the locale model changes.
    void applyAppViewSettings();

    // Made first: the pages built below open their links and actions through it.
    Navigation m_navigation;
    LentShell m_shell;
    std::unique_ptr<DeepLinkListener> m_deepLinks;
    std::shared_ptr<PreferencesStore> m_preferences;
    StoreProviders *m_stores;
    Router *m_router;
    QWidget *m_view = nullptr;
    QTranslator *m_qtTranslator = nullptr;
    Qt::ApplicationState m_lifecycleState = Qt::ApplicationActive;
};

}  // namespace mirrow::app
