#pragma once

namespace mirrow::app {

class AccessModel;
class NodesStore;
class RootApp;
class UserModel;

// Hands the session's stores to the parts that read them: the tunnel's "set_token", the node store and the
// region tests, the accesses and the session's current access, the account hooks and the translations'
// invalid-session path. A tray action or a background refresh reads the same session as the pages do.
void connectSessionStores(UserModel *users, AccessModel *accesses, NodesStore *nodes);

// The same for the stores the root view lends to its pages.
void connectRootStores(RootApp &root);

}  // namespace mirrow::app
