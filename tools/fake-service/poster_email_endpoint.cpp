/*
 * Answers the request that emails a poster, without sending any mail. The handler takes its
 * outcome from the account scenario in the shared state: it checks the token, then a refusal set
 * for all recipients, then the address, and last the answer chosen for that recipient. Refusals
 * and successes travel inside "data", errors in an "error" object beside it, and all of them with
 * HTTP status 200.
 */
#include "poster_email_endpoint.h"

#include <thread>

#include "account_endpoints.h"
#include "fake_service.h"

namespace mirrow::fake {
namespace {

FakeReply posterEmailData(Json payload) { return FakeReply{200, Json::object({{"data", std::move(payload)}})}; }

FakeReply posterEmailRefusal(const std::string &reason)
{
    return posterEmailData(Json::object({{"status", Json::string("fail")}, {"reason", Json::string(reason)}}));
}

// The code is a field of the body, so a client has to read the body to see a 401 or 500. The same
// text goes out as both "reason" and "message".
FakeReply posterEmailError(int code, const std::string &message)
{
    return FakeReply{200, Json::object({{"error", Json::object({{"code", Json::number(code)},
                                                                {"reason", Json::string(message)},
                                                                {"message", Json::string(message)}})}})};
}

}  // namespace

void addPosterEmailEndpoint(FakeService &service, std::shared_ptr<AccountEndpointState> state)
{
    // The empty second path means the endpoint has no legacy form.
    service.addEndpoint({"/api/v3/email/poster", "", true, true, [state](const FakeCall &call) {
                             if (call.fields.textOf("token").empty())
                                 return posterEmailError(401, "invalid token");
                             // A local copy keeps `answer`, a reference into it, valid through the
                             // slow case's sleep even if a test changes the state meanwhile.
                             const AccountScenario scenario = state->scenario();
                             if (!scenario.posterRefusal.empty())
                                 return posterEmailRefusal(scenario.posterRefusal);
                             const std::string to = call.fields.textOf("to");
                             // Only the '@' is looked for: "a@" passes, "a.example" is refused.
                             if (to.find('@') == std::string::npos)
                                 return posterEmailRefusal("invalid email");
                             const auto listed = scenario.posterEmail.byRecipient.find(to);
                             // A recipient with an entry of its own gets that answer; all others
                             // share the scenario's general one.
                             const PosterEmailAnswer &answer = listed == scenario.posterEmail.byRecipient.end()
                                                                   ? scenario.posterEmail.answer
                                                                   : listed->second;
                             switch (answer.kind) {
                             case PosterEmailAnswer::Kind::Refused:
                                 return posterEmailRefusal(answer.reason);
                             case PosterEmailAnswer::Kind::Failing:
                                 return posterEmailError(500, answer.reason);
                             case PosterEmailAnswer::Kind::Slow:
                                 // Holds up the thread that runs this handler, then succeeds like
                                 // the Ok case.
                                 std::this_thread::sleep_for(answer.delay);
                                 break;
                             case PosterEmailAnswer::Kind::Ok:
                                 break;
                             }
                             return posterEmailData(Json::object({{"status", Json::string("ok")}}));
                         }});
}

}  // namespace mirrow::fake
