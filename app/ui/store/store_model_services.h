#pragma once

#include <functional>

#include "store/store_model.h"

namespace mirrow::app {

class UserModel;

// The store's services as the running app has them: the locator's API client, the root view's user
// model, the interface language and the registered purchase store. A failed product query shows the kit's
// error dialog, which is why the model, below the screens, is handed this instead of building it.
StoreModel::Services appStoreServices(std::function<UserModel *()> users);

}  // namespace mirrow::app
