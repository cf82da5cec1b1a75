#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "api/session/session_options.h"

class QWidget;

namespace mirrow::app {

class ApiClient;
class UserModel;

// Deletes the account on the service; an error envelope raises ApiException.
QCoro::Task<> deleteAccountRequest(ApiClient &client, QString token, QString uid);

// The secure keys a deletion removes: the session, the remembered credentials and the last order id.
inline constexpr const char *kDeletionSecureKeys[] = {"user", "username", "password", "lastOid"};

// The request, then `onSuccess(true)` and the removal of everything the device kept for the account: the
// session, its stored record and credentials, and through the model's dependencies the node choice, the
// tunnel, the accesses and plans. Every failure reaches `onError` through the model's error path (an
// invalid session ends there instead).
QCoro::Task<> deleteAccountAndClear(UserModel &model, ErrorCallback onError, std::function<void(bool)> onSuccess);

// The loading overlay, the deletion and its result dialog; closing the success dialog goes home. The overlay
// is the session's deletion UI, the dialogs its root view's; without a session nothing happens.
QCoro::Task<> runAccountDeletion(QWidget *context, QPointer<UserModel> users);

// The typed confirmation, through the session's deletion UI; when confirmed (and the context still there) the
// deletion starts. Logs "delete_acc". Completes with true when confirmed, none otherwise (and at once without
// a session).
QCoro::Task<std::optional<bool>> confirmAccountDeletion(QWidget *context, QPointer<UserModel> users);

}  // namespace mirrow::app
