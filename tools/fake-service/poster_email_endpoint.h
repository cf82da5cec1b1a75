#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace mirrow::fake {

class AccountEndpointState;
class FakeService;

// How the service answers a poster e-mail.
struct PosterEmailAnswer {
    enum class Kind {
        Ok,       // sent
        Refused,  // "status" "fail" with `reason`
        Failing,  // an error envelope (code 500) whose message is `reason`, possibly empty
        Slow,     // sent, after `delay`
    };
    Kind kind = Kind::Ok;
    std::string reason = "mail not sent";
    std::chrono::milliseconds delay{1500};
};

// The poster e-mail's answers: per recipient (the "to" field exactly as sent), else the default one.
struct PosterEmailScenario {
    PosterEmailAnswer answer;
    std::map<std::string, PosterEmailAnswer> byRecipient;
};

// "/api/v3/email/poster": a request without a token is refused with "invalid token", an address without
// "@" with "invalid email"; otherwise the scenario's answer, and the account scenario's `posterRefusal`
// when that is set.
void addPosterEmailEndpoint(FakeService &service, std::shared_ptr<AccountEndpointState> state);

}  // namespace mirrow::fake
