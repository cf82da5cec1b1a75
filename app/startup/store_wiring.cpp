#include "store_wiring.h"

#include "api/access/access_model.h"
#include "api/account/account_hooks.h"
#include "api/session/invalid_session.h"
#include "api/session/session_hooks.h"
#include "api/session/user_model.h"
#include "core/router/store_providers.h"
#include "core/service_locator.h"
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
    connectAccountHooks(users);
    installInvalidSessionHandlers(users);
    // A session that loaded before this connection went to the host without its user: it goes again, by the
    // rule the session's own change follows.
    SessionHooks &hooks = sessionHooks();
    if (users && users->user() && hooks.helperMode() && !hooks.tunnelUp())
        hooks.pushToken();
}

void connectRootStores(RootApp &root)
{
    StoreProviders *stores = root.stores();
    connectSessionStores(stores->read<UserModel>(), stores->read<AccessModel>(), stores->read<NodesStore>());
}

}  // namespace mirrow::app
