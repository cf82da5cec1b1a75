#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

#include "api/session/session_options.h"

namespace mirrow::app {

class StoreModel;

struct RedeemStoreCreditCallbacks {
    DoneCallback onDone;
    // The redemption reply's data, once the user's status has been refreshed.
    std::function<void(const QJsonObject &)> onSuccess;
    ErrorCallback onError;
};

// Redeems a store-credit code for the signed-in user of the mounted root view (without one only `onDone`). The
// caller hears the redemption's own outcome once; a failed status refresh afterwards goes to the user
// model's error path, not to the caller. Never raises.
QCoro::Task<> redeemStoreCredit(StoreModel &store, QString code, RedeemStoreCreditCallbacks callbacks = {});

}  // namespace mirrow::app
