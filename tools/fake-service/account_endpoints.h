#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fake_json.h"
#include "poster_email_endpoint.h"

namespace mirrow::fake {

class FakeService;
class SessionEndpointState;

// How the web-logo lookup answers for one site.
struct WebLogoAnswer {
    enum class Kind {
        Fast,     // the logo at once
        Late,     // the logo, only after the scenario's late delay (longer than the app waits for a logo)
        Empty,    // success without a logo
        Failing,  // refused with `refusal`
    };
    Kind kind = Kind::Fast;
    std::string base64;
    std::string refusal = "logo not found";
};

// The signed-in account's orders, vouchers, check-ins, points and agent record, as the service keeps them.
struct AccountScenario {
    // Access maps as the service lists them ("oid", "state", "paytime", "payamount", "link", ...).
    std::vector<Json> accesses;
    // The pending upgrade of an order id.
    std::map<std::string, Json> upgrades;

    std::vector<Json> unusedCoupons;
    std::vector<Json> usedCoupons;
    std::vector<Json> credits;
    // Codes that redeem once; a code listed among the refusals is refused with its reason; any other code
    // is "not found".
    std::set<std::string> redeemableCodes;
    std::map<std::string, std::string> redeemRefusals;

    int deviceCheckIns = 0;
    int accountCheckIns = 0;
    int checkInLimit = 5;
    std::string statusRefetchTime = "2099-01-01 00:00:00";
    std::string nextCheckInTime = "2099-01-02 00:00:00";
    // A reason every check-in is refused with ("already checkin", "not access", ...); empty: check-ins
    // count until the limit.
    std::string checkInRefusal;
    std::string checkInErrorKey = "checkin_limit_reached";

    std::vector<std::string> contactNames = {"demo"};
    // The reason a plan switch answers with: "" (ok), "not time", "not flow", or a refusal.
    std::string planSwitchReason;
    std::string posterRefusal;
    PosterEmailScenario posterEmail;
    // The logo of a site the table below does not list; empty: success without a logo.
    std::string webLogoBase64 = "iVBORw0KGgo=";
    // Per site, keyed by the "url" field exactly as the app sends it.
    std::map<std::string, WebLogoAnswer> webLogos;
    std::chrono::milliseconds webLogoLateDelay{3500};

    long long pointsPerPlan = 100;
    std::vector<Json> pointsHistory;
    // No agent record: the status answers "not active agent".
    std::optional<Json> agent;
    bool agentApplyOpen = true;
    std::vector<Json> withdrawalOptions;
};

// Shared between a test and the service's thread; `edit` changes the scenario under the lock.
class AccountEndpointState {
public:
    AccountScenario scenario() const
    {
        std::lock_guard lock(m_mutex);
        return m_scenario;
    }
    void edit(const std::function<void(AccountScenario &)> &change)
    {
        std::lock_guard lock(m_mutex);
        change(m_scenario);
    }
    // Where the order query looks for an order the scenario does not list (the orders a pay request made).
    using OrderSource = std::function<std::optional<Json>(const std::string &oid)>;
    void setOrderSource(OrderSource source)
    {
        std::lock_guard lock(m_mutex);
        m_orderSource = std::move(source);
    }
    // What the user's access list lists beside the scenario's accesses (the orders the pay requests made).
    using OrderList = std::function<std::vector<Json>()>;
    void setOrderList(OrderList list)
    {
        std::lock_guard lock(m_mutex);
        m_orderList = std::move(list);
    }
    // The orders of the account a session token belongs to, when that account keeps its own: they take
    // the place of the scenario's accesses.
    using OwnAccesses = std::function<std::optional<std::vector<Json>>(const std::string &token)>;
    void setOwnAccesses(OwnAccesses own)
    {
        std::lock_guard lock(m_mutex);
        m_ownAccesses = std::move(own);
    }
    std::vector<Json> accessesOf(const std::string &token) const
    {
        OwnAccesses own;
        std::vector<Json> accesses;
        {
            std::lock_guard lock(m_mutex);
            own = m_ownAccesses;
            accesses = m_scenario.accesses;
        }
        if (own)
            if (std::optional<std::vector<Json>> kept = own(token))
                return *kept;
        return accesses;
    }
    std::vector<Json> madeOrders() const
    {
        OrderList list;
        {
            std::lock_guard lock(m_mutex);
            list = m_orderList;
        }
        return list ? list() : std::vector<Json>{};
    }
    std::optional<Json> madeOrder(const std::string &oid) const
    {
        OrderSource source;
        {
            std::lock_guard lock(m_mutex);
            source = m_orderSource;
        }
        return source ? source(oid) : std::nullopt;
    }

private:
    mutable std::mutex m_mutex;
    AccountScenario m_scenario;
    OrderSource m_orderSource;
    OrderList m_orderList;
    OwnAccesses m_ownAccesses;
};

// A scenario with two orders, coupons, cards, history and withdrawal options, for the demo.
AccountScenario demoAccountScenario();

// Accesses, coupons and store credits, check-in, contacts, plan switch, poster e-mail, web logo, points,
// agent programme and withdrawals, under both API modes. A request without a token is refused with the
// error "invalid token"; point spending moves the session's score.
void addAccountEndpoints(FakeService &service, std::shared_ptr<AccountEndpointState> state,
                         std::shared_ptr<SessionEndpointState> session = nullptr);

}  // namespace mirrow::fake
