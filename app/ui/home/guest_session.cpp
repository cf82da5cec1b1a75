/*
 * Turns the error text of a refused guest sign-in into the message to show and a flag for a used
 * trial, by exact match in a table.
 */
#include "guest_session.h"

#include "core/i18n/locale_model.h"

namespace mirrow::app {
namespace {

struct GuestReason {
    const char *reason;
    const char *messageKey;
    bool trialUsed;
};

// The service's reasons for refusing a guest session, and what the user is told.
const GuestReason kGuestReasons[] = {
    {"not connect redis", "guest_mode_off_msg", false},
    {"not found pid", "guest_mode_off_msg", false},
    {"record not found", "guest_mode_off_msg", false},
    {"invalid client ip", "guest_mode_limit_reached", false},
    {"invalid request", "guest_mode_limit_reached", false},
    {"over limit guest", "guest_mode_limit_reached", true},
};

}  // namespace

GuestFailureText guestFailureText(const std::optional<QString> &reason)
{
    // No reason gives an empty message and an unused trial.
    if (!reason)
        return {};
    // "over limit guest" gives the "guest_mode_limit_reached" text and true; an unlisted reason
    // comes back untranslated, with false.
    for (const GuestReason &row : kGuestReasons)
        if (*reason == QLatin1String(row.reason))
            return {translate(QString::fromLatin1(row.messageKey)), row.trialUsed};
    return {*reason, false};
}

}  // namespace mirrow::app
