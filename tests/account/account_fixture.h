#pragma once

#include "account_endpoints.h"
#include "session/session_fixture.h"

namespace mirrow::test {

// A user model and the account endpoints of the fake service, through the real pipeline on 127.0.0.1.
class AccountTest : public SessionTest {
protected:
    void SetUp() override
    {
        fake::addAccountEndpoints(service, account, endpoints);
        SessionTest::SetUp();
    }

    void editAccount(const std::function<void(fake::AccountScenario &)> &change) { account->edit(change); }

    // A model with a signed-in session installed.
    std::unique_ptr<app::UserModel> signedInModel(const app::User &user = signedInUser())
    {
        auto model = makeModel();
        model->setSession(user);
        return model;
    }

    std::shared_ptr<fake::AccountEndpointState> account = std::make_shared<fake::AccountEndpointState>();
};

inline fake::Json order(const std::string &oid, const std::string &state, const std::string &paytime,
                        long long rmb = 0, long long link = 0)
{
    fake::Json access = fake::Json::object({{"oid", fake::Json::string(oid)}, {"state", fake::Json::string(state)}});
    if (!paytime.empty())
        access.set("paytime", fake::Json::string(paytime));
    access.set("payamount", fake::Json::string("{\"rmb\": " + std::to_string(rmb) + "}"));
    access.set("link", fake::Json::number(link));
    return access;
}

}  // namespace mirrow::test
