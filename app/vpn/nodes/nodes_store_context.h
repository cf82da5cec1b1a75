#pragma once

#include <QString>

namespace mirrow::app {

class PublicIpDetector;
class UserModel;

// What the node store and the region test read of the session and the locator.
struct StoreAccount {
    QString token;  // the signed-in user's token; empty when none
    QString kind;   // the account kind, "-admin" appended for admins; empty without a session
};

StoreAccount storeAccount(const UserModel *users);
// The VPN controller's public-address detector; none before the controller exists.
PublicIpDetector *publicAddressDetector();

}  // namespace mirrow::app
