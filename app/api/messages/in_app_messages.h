#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

class ApiClient;
class UserModel;

// The preference that keeps, per user id, the ids of the messages that user has read.
inline constexpr const char *kReadInAppMetaKey = "readInAppMsgMetaByUid";

// The delivered items; an error envelope raises ApiException, a refusal MessageException with its reason.
QCoro::Task<QJsonArray> fetchInAppMessages(ApiClient &client, QString token);

// The record of a delivered item: "id", "title", "message", "date" (UTC ISO-8601 text or null) and "route";
// none when its "message" is not an object.
std::optional<QJsonObject> inAppMessageFromItem(const QJsonObject &item);

// Fetches the messages when due for the current language, while a host is confirmed. Never raises.
QCoro::Task<> refreshInAppMessages(UserModel &model);
// Newest first, undated last, stored under `language` (the language the request was made for); recounts
// and notifies.
void storeInAppMessages(UserModel &model, QList<QJsonObject> records, const QString &language);
// The records of the current language whose id has no read mark.
int countUnreadInAppMessages(const UserModel &model);
// The signed-in user's read marks; empty for no user or uid "0".
QHash<QString, QJsonObject> readInAppMessagesOfUser(const UserModel &model);
// The whole stored object, user id to read marks; empty when absent or unreadable.
QJsonObject readInAppMessageReadMeta(const UserModel &model);
// Installs and stores the signed-in user's read marks; nothing for no user or uid "0".
QCoro::Task<> saveInAppMessageReadState(UserModel &model, QHash<QString, QJsonObject> readMap);
// The list page's action: adds the record's id to the page's copy of the marks and saves them.
QCoro::Task<> markInAppMessageRead(UserModel &model, QHash<QString, QJsonObject> &pageReadMap, QJsonObject record);

}  // namespace mirrow::app
