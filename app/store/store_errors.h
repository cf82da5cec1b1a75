#pragma once

#include <exception>

#include "api/session/session_options.h"

namespace mirrow::app {

class StoreModel;

// The store model's error path: `onDone` first; an invalid session ends through the session's flow when a
// root view is mounted; otherwise `onError`, then the store's listeners when `notify` is set. Never raises.
void handleStoreError(StoreModel &store, std::exception_ptr error, ErrorCallback onError = {}, bool notify = true,
                      DoneCallback onDone = {});

}  // namespace mirrow::app
