/*
 * Saves a gift card's message and signature through the service, mirrors them in the account
 * store's list, and words a failed save for the user. The store changes only after the service has
 * accepted the texts; a failure goes to the store's error handling along with the caller's
 * handler.
 */
#include "gift_poster_texts.h"

#include <QPointer>

#include "api/account/vouchers.h"
#include "api/api_client.h"
#include "api/session/user.h"
#include "api/session/user_model.h"
#include "core/i18n/locale_model.h"
#include "core/message_error.h"

namespace mirrow::app {

QCoro::Task<> updateStoreCreditPosterTexts(UserModel &model, QString cardNumber, QString message, QString senderName,
                                           std::function<void(std::optional<StoreCredit>)> onDone,
                                           std::function<void(std::exception_ptr)> onError)
{
    // The store may be destroyed while the request is under way, so it is watched; the shared
    // pointer keeps the client alive until the request ends.
    QPointer<UserModel> self(&model);
    std::shared_ptr<ApiClient> api = model.services().api;
    const QString token = model.user() ? model.user()->token : QString();
    std::exception_ptr failure;
    try {
        if (!api)
            throw MessageException(std::nullopt);
        co_await updateStoreCreditPoster(*api, token, cardNumber, message, senderName);
    } catch (...) {
        failure = std::current_exception();
    }
    // With the store gone, neither callback runs, whether the save succeeded or failed.
    if (!self)
        co_return;
    if (failure) {
        UserModelErrorOptions handling;
        handling.onError = onError;
        self->handleUserModelError(failure, std::move(handling));
        co_return;
    }
    // The changes are made on a separate list and handed back through setStoreCredits.
    QList<StoreCredit> credits = self->storeCredits();
    std::optional<StoreCredit> updated;
    for (StoreCredit &credit : credits) {
        if (credit.number != cardNumber)
            continue;
        // Through the card's map form, as any other copy of a card is made.
        QJsonObject json = storeCreditToJson(credit);
        json.insert(QStringLiteral("sender_name"), senderName);
        json.insert(QStringLiteral("message"), message);
        credit = storeCreditFromJson(json);
        updated = credit;
        break;
    }
    // A card the list lacks leaves it untouched, yet listeners are told and onDone runs with an
    // empty value.
    if (updated)
        self->setStoreCredits(std::move(credits));
    self->notifyListeners();
    if (onDone)
        onDone(updated);
}

QString posterTextsSaveErrorText(const std::exception_ptr &error)
{
    // Rethrowing is how the type held by an exception_ptr is found. A null error, another type or
    // a refusal without its own message ends at the general text.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const MessageError &refusal) {
        if (!refusal.ownMessage().isEmpty())
            return refusal.ownMessage();
    } catch (...) {
    }
    return translate(QStringLiteral("poster_texts_save_fail_msg"));
}

}  // namespace mirrow::app
