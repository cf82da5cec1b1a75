/*
 * Fetches the in-app messages, keeps them per language in the UserModel and tracks which ones the
 * user has read. A refresh turns the delivered items into records, sorts and stores them; the
 * unread count is then derived from the current language's records and the read marks. The marks
 * live twice: in the model for the signed-in user, and in one preference that holds them for each
 * uid. Saving marks updates the model first and the preference after it.
 */
#include "in_app_messages.h"

#include <QJsonDocument>
#include <QPointer>
#include <algorithm>

#include "api/api_client.h"
#include "api/endpoints/endpoint_reply.h"
#include "api/hosts/host_registry.h"
#include "api/session/user_model.h"
#include "core/values/server_values.h"
#include "core/identity/app_identity.h"
#include "core/logs/caught.h"
#include "core/prefs/preferences_store.h"

namespace mirrow::app {
namespace {

// needsRefresh and markFetched must both be given this same key, or the due check would not see
// the finished fetch.
const QString kSection = QStringLiteral("in_app_message");

// The uid whose read marks are kept; none for no user, an empty uid or "0".
std::optional<QString> markedUid(const UserModel &model)
{
    if (!model.user() || !model.user()->uid)
        return std::nullopt;
    const QString uid = *model.user()->uid;
    if (uid.isEmpty() || uid == QLatin1String("0"))
        return std::nullopt;
    return uid;
}

// Read marks are keyed by text, so an id is turned into text before it is looked up or stored; one
// that scalarText cannot read becomes an empty text.
QString idText(const QJsonObject &record)
{
    return scalarText(record.value(QLatin1String("id"))).value_or(QString());
}

// A null or unreadable date gives an invalid QDateTime, which the sort places last.
QDateTime dateOf(const QJsonObject &record)
{
    const QJsonValue date = record.value(QLatin1String("date"));
    return date.isString() ? QDateTime::fromString(date.toString(), Qt::ISODateWithMs) : QDateTime();
}

}  // namespace

// The client is held by reference across the await, so the caller must keep it alive until the
// task ends; refreshInAppMessages does so with its shared pointer.
QCoro::Task<QJsonArray> fetchInAppMessages(ApiClient &client, QString token)
{
    RequestOptions options;
    // With an empty token the field is left out altogether instead of being sent empty.
    options.params = token.isEmpty() ? FieldMap() : FieldMap{{QStringLiteral("token"), token}};
    options.mode = QStringLiteral("post");
    const ReplyEnvelope reply =
        co_await client.sendRequest(QStringLiteral("/api/v3/in-app-message/get"), std::move(options));
    const QJsonObject data = okData(reply);
    QJsonArray items;
    // A missing list reads as an empty array, and entries that are not objects are dropped, so
    // callers may call toObject() on each item.
    for (const QJsonValue &item : data.value(QLatin1String("in_app_messages")).toArray())
        if (item.isObject())
            items.append(item);
    co_return items;
}

std::optional<QJsonObject> inAppMessageFromItem(const QJsonObject &item)
{
    const QJsonValue content = item.value(QLatin1String("message"));
    if (!content.isObject())
        return std::nullopt;
    const QJsonObject message = content.toObject();
    const std::optional<QDateTime> date = parseServerTime(scalarText(item.value(QLatin1String("created_at"))));
    // The id and the date come from the item itself, the other fields from its nested "message".
    // An item with id 7 and a message holding only the header "Hi" gives id 7, title "Hi", an
    // empty message text and a null route.
    QJsonObject record{{QStringLiteral("id"), item.value(QLatin1String("id"))},
                       {QStringLiteral("title"), scalarText(message.value(QLatin1String("header"))).value_or(QString())},
                       {QStringLiteral("message"), scalarText(message.value(QLatin1String("body"))).value_or(QString())},
                       {QStringLiteral("date"), date && date->isValid()
                                                    ? QJsonValue(date->toUTC().toString(Qt::ISODateWithMs))
                                                    : QJsonValue()},
                       {QStringLiteral("route"), message.value(QLatin1String("link"))}};
    // A record without an id has no "id" key at all: it counts as unread, and markInAppMessageRead
    // leaves it alone.
    if (record.value(QLatin1String("id")).isUndefined())
        record.remove(QStringLiteral("id"));
    // A missing link is stored as null, so the "route" key is present in each record.
    if (record.value(QLatin1String("route")).isUndefined())
        record.insert(QStringLiteral("route"), QJsonValue());
    return record;
}

QCoro::Task<> refreshInAppMessages(UserModel &model)
{
    // This copy of the shared pointer keeps the client alive while the fetch is awaited.
    std::shared_ptr<ApiClient> api = model.services().api;
    if (!api || !HostRegistry::instance().hostConfirmed())
        co_return;
    // Overlapping refreshes each store what they fetched under the language they asked for.
    const QString language = AppIdentity::lang();
    NeedsRefreshOptions ask;
    ask.language = language;
    if (!api->needsRefresh(kSection, ask))
        co_return;
    // The model may be destroyed while the fetch is under way; after the await it is reached only
    // through this pointer.
    QPointer<UserModel> self(&model);
    // The stored marks are loaded before the fetch, so the recount in storeInAppMessages uses
    // them. The count itself stays as it was until then.
    model.setInAppMessages(model.inAppMessages(), readInAppMessagesOfUser(model), model.unreadInAppCount());
    std::exception_ptr failure;
    try {
        const QString token = model.user() ? model.user()->token : QString();
        const QJsonArray items = co_await fetchInAppMessages(*api, token);
        QList<QJsonObject> records;
        for (const QJsonValue &item : items)
            if (const std::optional<QJsonObject> record = inAppMessageFromItem(item.toObject()))
                records.append(*record);
        if (self) {
            storeInAppMessages(*self, std::move(records), language);
            MarkFetchedOptions fetched;
            fetched.language = language;
            // Reached only after the records are stored: a failed fetch, or one whose model is
            // gone, is not marked as fetched.
            api->markFetched(kSection, fetched);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) {
        UserModelErrorOptions handling;
        handling.notify = false;
        self->handleUserModelError(failure, std::move(handling));
    }
}

void storeInAppMessages(UserModel &model, QList<QJsonObject> records, const QString &language)
{
    // Each date is read once, not at every comparison: a list of thousands sorts in a few milliseconds.
    QList<std::pair<QDateTime, qsizetype>> order;
    order.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i)
        order.append({dateOf(records.at(i)), i});
    // Dated records come before undated ones, and later dates before earlier ones. Two undated
    // records compare as equal, so the stable sort keeps them in delivered order. For the dates
    // none, 1 May, 3 May the indexes come out as 2, 1, 0.
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
        if (a.first.isValid() != b.first.isValid())
            return a.first.isValid();
        return a.first.isValid() && a.first > b.first;
    });
    QList<QJsonObject> sorted;
    sorted.reserve(records.size());
    // Each index occurs exactly once in the order, so moving the record out of its old place is
    // sound.
    for (const auto &entry : std::as_const(order))
        sorted.append(std::move(records[entry.second]));
    records = std::move(sorted);
    QHash<QString, QList<QJsonObject>> messages = model.inAppMessages();
    // Only this language's list is replaced; the lists of other languages stay in the model.
    messages.insert(language, std::move(records));
    // The count is computed from the model, so the new list must be installed first, with the old
    // count, and the recount follows in a second call. Listeners are notified after both.
    model.setInAppMessages(std::move(messages), model.inAppReadMeta(), model.unreadInAppCount());
    model.setInAppMessages(model.inAppMessages(), model.inAppReadMeta(), countUnreadInAppMessages(model));
    model.notifyListeners();
}

int countUnreadInAppMessages(const UserModel &model)
{
    const QList<QJsonObject> records = model.inAppMessages().value(AppIdentity::lang());
    return static_cast<int>(std::count_if(records.begin(), records.end(), [&](const QJsonObject &record) {
        // With the ids 1 and 2, one record without an id, and a mark for "1", the count is 2.
        return !record.contains(QLatin1String("id")) || !model.inAppReadMeta().contains(idText(record));
    }));
}

QHash<QString, QJsonObject> readInAppMessagesOfUser(const UserModel &model)
{
    QHash<QString, QJsonObject> marks;
    const std::optional<QString> uid = markedUid(model);
    if (!uid)
        return marks;
    const QJsonValue ofUser = readInAppMessageReadMeta(model).value(*uid);
    if (!ofUser.isObject())
        return marks;
    const QJsonObject stored = ofUser.toObject();
    // The presence of a key is what makes a message read, so a mark whose value is not an object
    // is kept with an empty one.
    for (auto it = stored.begin(); it != stored.end(); ++it)
        marks.insert(it.key(), it.value().isObject() ? it.value().toObject() : QJsonObject());
    return marks;
}

QJsonObject readInAppMessageReadMeta(const UserModel &model)
{
    const std::shared_ptr<PreferencesStore> &preferences = model.services().preferences;
    std::optional<QString> text;
    try {
        text = preferences ? preferences->prefsGetString(QString::fromLatin1(kReadInAppMetaKey)) : std::nullopt;
    } catch (...) {
        // A value of another kind counts as none.
        logCaught(QStringLiteral("Reading the messages' read marks"));
    }
    // An absent preference reads as an empty object, and broken text gives a document that is not
    // an object, so both end as no marks.
    const QJsonDocument decoded = QJsonDocument::fromJson(text.value_or(QStringLiteral("{}")).toUtf8());
    return decoded.isObject() ? decoded.object() : QJsonObject();
}

QCoro::Task<> saveInAppMessageReadState(UserModel &model, QHash<QString, QJsonObject> readMap)
{
    const std::optional<QString> uid = markedUid(model);
    if (!uid)
        co_return;
    // The model and its listeners get the new marks before the preference is written, so the
    // display does not wait for the write.
    model.setInAppMessages(model.inAppMessages(), readMap, model.unreadInAppCount());
    model.setInAppMessages(model.inAppMessages(), model.inAppReadMeta(), countUnreadInAppMessages(model));
    model.notifyListeners();

    // The whole stored object is read again and only this uid's entry is replaced, so other users'
    // marks survive. That entry is replaced entirely, not merged: readMap must hold all the marks
    // the user is to keep.
    QJsonObject stored = readInAppMessageReadMeta(model);
    QJsonObject marks;
    for (auto it = readMap.cbegin(); it != readMap.cend(); ++it)
        marks.insert(it.key(), it.value());
    stored.insert(*uid, marks);
    if (std::shared_ptr<PreferencesStore> preferences = model.services().preferences)
        co_await preferences->prefsSetString(QString::fromLatin1(kReadInAppMetaKey),
                                             QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
}

QCoro::Task<> markInAppMessageRead(UserModel &model, QHash<QString, QJsonObject> &pageReadMap, QJsonObject record)
{
    if (!record.contains(QLatin1String("id")))
        co_return;
    const QString id = idText(record);
    // A mark that already exists keeps its value; the save below runs either way.
    if (!pageReadMap.contains(id))
        pageReadMap.insert(id, QJsonObject());
    co_await saveInAppMessageReadState(model, pageReadMap);
}

}  // namespace mirrow::app
