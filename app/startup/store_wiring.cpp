#include "store_wiring.h"

#include "api/access/access_model.h"
#include "api/hosts/host_registry.h"
#include "api/session/invalid_session.h"
#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/router/store_providers.h"
#include "core/service_locator.h"
#include "config_wiring.h"
#include "notification_wiring.h"
#include "session_wiring.h"
#include "splash_wiring.h"
#include "tour_wiring.h"
#include "ui/store/store_purchases.h"
#include "store/store_model.h"
#include "home_wiring.h"
#include "ui/root_app.h"
#include "vpn/nodes/nodes_store.h"
#include "vpn/vpn_controller.h"

namespace mirrow::app {

void connectSessionStores(UserModel *users, AccessModel *accesses, NodesStore *nodes)
{
    auto &locator = ServiceLocator::instance();
    if (locator.isReady<VpnController>())
        locator.get<VpnController>()->setUserModel(users);
    if (nodes)
        nodes->setUserModel(users);
    if (accesses)
        accesses->setUserModel(users);
    if (users)
        users->setAccessModel(accesses);
    // The session this context acts as where no model is at hand: the saved admin host, the configuration
    // request's and the host report's token, the links' placeholders.
    HostRegistry::instance().setSession(users);
    // The notification rules and the tours are tested against the same user.
    uiNotifications().attach(users);
    attachTourViewer(users);
    // The splash road and the host reacquisition refresh the same node lists and accesses the pages show.
    uiSplashRefreshes().attach(nodes, accesses);
    // The identity switch reloads the same node lists; the configuration refreshes their region names and
    // the session's in-app messages.
    uiIdentitySwitchFollowers().attach(nodes);
    uiConfigFollowers().attach(users, nodes);
    installInvalidSessionHandlers(users);
    // A session that loaded before this connection went to the host without its user: it goes again, by the
    // rule the session's own change follows.
    if (users && users->user()) {
        const SessionDependencies &session = users->dependencies();
        if (session.handOver.helperMode() && !session.tunnel.isUp())
            session.handOver.pushToken();
    }
}

void connectRootStores(RootApp &root)
{
    StoreProviders *stores = root.stores();
    // Sign-out and account deletion empty the one store model the pages show and forget their chosen node.
    uiSessionFollowers().attach(stores->read<StoreModel>(), stores->read<NodesStore>());
    connectSessionStores(stores->read<UserModel>(), stores->read<AccessModel>(), stores->read<NodesStore>());
    // The platform-store purchases of the whole app: the store page's purchase panel buys through them and
    // the home screen hands them the store's purchase updates.
    auto *purchases = new StorePurchases(StorePurchases::appServices([stores] { return stores->read<StoreModel>(); },
                                                                     [stores] { return stores->read<UserModel>(); }),
                                         &root);
    stores->provideExisting<StorePurchases>(purchases);
    uiHomeNeighbours().attach(purchases);
}

}  // namespace mirrow::app
