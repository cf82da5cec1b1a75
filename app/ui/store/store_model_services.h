#pragma once

#include <functional>

#include "store/store_model.h"

namespace mirrow::app {

class UserModel;

// The store's services as the running app has them: the locator's API client, the interface language and
// the registered purchase store; the root view points `users` at its own user model. A failed product
// query shows the kit's error dialog, which is why the model, below the screens, is handed this instead of
// building it.
StoreModel::Services appStoreServices();

}  // namespace mirrow::app
