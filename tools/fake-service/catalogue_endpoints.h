#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fake_json.h"

namespace mirrow::fake {

class FakeService;

// How one catalogue or commerce endpoint answers, keyed by its current path.
struct CatalogueAnswer {
    std::optional<std::string> refusal;  // status "fail" with this reason ("" for a refusal without one)
    std::optional<Json> reply;           // the whole reply map instead of the built-in one
    Json extra = Json::object();         // members added to the reply (a refusal's details, say)
};

// The orders the pay endpoints made, as the order query shows them: "paying" until `settleAfter` has
// passed since the order was made, then `settledState` ("enable" paid, "disable" refused, "timeout").
// Each pay request makes an order of its own, numbered from `nextNumber`.
struct PaymentOrders {
    std::chrono::milliseconds settleAfter{std::chrono::seconds(20)};
    std::string settledState = "enable";
    long long nextNumber = 1001;

    struct Order {
        Json access;  // without "state", "paytime" and "end"
        std::chrono::steady_clock::time_point madeAt;
        std::chrono::system_clock::time_point madeAtWall;
    };
    std::map<std::string, Order> made;
};

// Shared between a test and the service's thread.
struct CatalogueEndpointState {
    std::mutex mutex;
    std::map<std::string, CatalogueAnswer> answers;
    PaymentOrders orders;
};

// An order the pay endpoints made, as an access map with its state at this moment; none for any other id.
std::optional<Json> madePaymentOrder(CatalogueEndpointState &state, const std::string &oid);

// Every order the pay endpoints made, as the user's access list shows them at this moment: a paid one
// with its payment time and its end (the payment time plus the plan's length).
std::vector<Json> madePaymentOrders(CatalogueEndpointState &state);

// What the order query asks for the orders it does not hold itself (AccountEndpointState::setOrderSource).
std::function<std::optional<Json>(const std::string &oid)> paymentOrderSource(std::shared_ptr<CatalogueEndpointState> state);
// What the user's access list adds to the scenario's accesses (AccountEndpointState::setOrderList).
std::function<std::vector<Json>()> paymentOrderList(std::shared_ptr<CatalogueEndpointState> state);

// Node list, regions and region extras, ISP lookup, plans, payment (current, legacy and in-app purchase),
// upgrade discount, coupon validation and upgrade cancellation, under both API modes.
void addCatalogueEndpoints(FakeService &service, std::shared_ptr<CatalogueEndpointState> state);

}  // namespace mirrow::fake
