#pragma once

#include <memory>

#include "account_endpoints.h"

namespace mirrow::fake {

class AuthEndpointState;
class FakeService;

// POST "/api/v3/user/get" (legacy "status" dispatch command) for the accounts of the account endpoints:
// the status of the account whose session token the request carries, with its current e-mail address and
// phone number, so a contact change shows in the next status; a guest session's token reads as a session
// without an account name (not signed in). A token the service never handed out is
// refused with "invalid token". The service answers a path from the first endpoint added for it: add this
// before the session endpoints to take their place.
void addAccountStatusEndpoint(FakeService &service, std::shared_ptr<AuthEndpointState> state);

// The orders of the account a session token belongs to, when the account keeps its own (a signed-up one),
// for the access list (AccountEndpointState::setOwnAccesses).
AccountEndpointState::OwnAccesses ownAccessesOf(std::shared_ptr<AuthEndpointState> state);

}  // namespace mirrow::fake
