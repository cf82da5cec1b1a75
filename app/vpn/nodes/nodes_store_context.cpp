/*
 * Gathers account details from the session and borrows the address detector owned by the VPN
 * controller; missing sources yield empty texts or null.
 */
#include "nodes_store_context.h"

#include "api/session/user_model.h"
#include "core/service_locator.h"
#include "vpn/public_ip/public_ip_detector.h"
#include "vpn/vpn_controller.h"

namespace mirrow::app {

StoreAccount storeAccount(const UserModel *users)
{
    StoreAccount account;
    if (!users)
        return account;
    // A session without a signed-in user leaves the token empty, while the kind is still filled
    // in.
    if (users->user())
        account.token = users->user()->token;
    account.kind = users->userKind();
    if (users->hasRole(QStringLiteral("admin")))
        account.kind += QStringLiteral("-admin");
    return account;
}

PublicIpDetector *publicAddressDetector()
{
    auto &locator = ServiceLocator::instance();
    return locator.isReady<VpnController>() ? &locator.get<VpnController>()->publicAddress() : nullptr;
}

}  // namespace mirrow::app
