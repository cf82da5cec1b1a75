/*
 * Serves the node, region, plan, payment and coupon requests from one table of built-in replies,
 * and remembers the orders that pay requests make. For each call the handler picks a refusal, a
 * scripted reply or the built-in one, lays the extra members over it, and for a successful pay
 * request records an order built from the plan it names. Order queries later read that record and
 * work out its state from the time that has passed. Scripted answers and orders sit in
 * CatalogueEndpointState under one mutex, which is released while a reply is being built.
 */
#include "catalogue_endpoints.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <set>
#include <vector>

#include "fake_service.h"

namespace mirrow::fake {
namespace {

// The host is made from the region and the id, so node(1, "Tokyo 1", "jp") gets "jp1.node.test";
// ids must differ within a region for the hosts to differ.
Json node(long long id, const std::string &name, const std::string &region)
{
    return Json::object({{"id", Json::number(id)},
                         {"name", Json::string(name)},
                         {"host", Json::string(region + std::to_string(id) + ".node.test")},
                         {"port", Json::number(443)},
                         {"region", Json::string(region)}});
}

// Puts "status" ahead of the given members, so ok({}) is a reply with the status alone. The pay
// handler looks for this "ok" before it records an order.
Json ok(std::vector<Json::Member> members)
{
    members.insert(members.begin(), {"status", Json::string("ok")});
    return Json::object(std::move(members));
}

// The plans on sale, as the service lists them: prices as JSON texts (one already an object), names as texts
// or per-language objects, a plan without "link", a VIP plan whose "desc" names platform-store products, and
// a plan bought with points.
const std::vector<Json> &demoPlans()
{
    // Built on the first call and shared afterwards. A pay request finds its plan by "pid", not by
    // "id", so pids must stay distinct. "time" is in minutes, 44640 being 31 days, and each plan
    // needs a "price", which orderAccess() reads without checking that it is there.
    static const std::vector<Json> plans{
        Json::object({{"id", Json::number(11)}, {"pid", Json::string("101")}, {"type", Json::string("regular")},
                      {"name", Json::string(R"({"en": "Monthly", "cn": "月度套餐"})")}, {"weight", Json::string("10")},
                      {"price", Json::string(R"({"rmb": 1999, "rmb_display": "2999", "time_display": 43200,)"
                                             R"( "show_discount_rate": "true", "popular": "1"})")},
                      {"time", Json::number(44640)}, {"flow", Json::number(-1)}, {"link", Json::number(1)}}),
        Json::object({{"id", Json::number(12)}, {"pid", Json::string("102")}, {"name", Json::string("Quarterly")},
                      {"weight", Json::number(20)},
                      {"price", Json::object({{"rmb", Json::number(4999)}, {"usd", Json::number(699)},
                                              {"time_display", Json::number(129600)},
                                              {"show_unit_price", Json::string("true")}})},
                      {"time", Json::number(129600)}, {"flow", Json::number(-1)}, {"link", Json::number(2)}}),
        Json::object({{"id", Json::number(21)}, {"pid", Json::string("201")}, {"type", Json::string("vip")},
                      {"name", Json::string("VIP Monthly")}, {"weight", Json::number(10)},
                      {"price", Json::string(R"({"rmb": 2999, "time_display": 43200, "recommended": "true"})")},
                      {"time", Json::number(43200)},
                      {"flow", Json::number(107374182400)},
                      {"desc", Json::string(R"({"com.quenlark.macos": ["vip.monthly"]})")}}),
        Json::object({{"id", Json::number(31)}, {"pid", Json::string("301")}, {"method", Json::string("point")},
                      {"name", Json::string("7 days")}, {"price", Json::string(R"({"points": 700})")},
                      {"time", Json::number(10080)}, {"flow", Json::number(-1)}, {"link", Json::number(1)}}),
    };
    return plans;
}

// One row of the table. An empty legacyPath means the endpoint has no legacy form, and its reply
// is then called with `legacy` false. currentPath is also the key under which a test scripts an
// answer, whichever of the two paths the request used.
struct CatalogueEndpoint {
    std::string currentPath;
    std::string legacyPath;
    // The built-in reply; `legacy` tells which path the request reached.
    std::function<Json(const FakeCall &call, bool legacy)> reply;
};

// Each row becomes one endpoint in addCatalogueEndpoints(). The replies here keep no state: order
// numbers and scripted answers are applied afterwards by the handler around them.
const std::vector<CatalogueEndpoint> &catalogue()
{
    static const std::vector<CatalogueEndpoint> endpoints{
        {"/api/v3/node/get", "/light/dispatch/v2?cmd=nodev2",
         [](const FakeCall &, bool legacy) {
             // The two paths differ in shape as well as in name: the legacy reply groups nodes
             // under "free" and "vip", while the current one is a single list, here without node
             // 2.
             if (legacy)
                 return ok({{"node", Json::object({{"free", Json::array({node(1, "Tokyo 1", "jp")})},
                                                   {"vip", Json::array({node(2, "Osaka 2", "jp"), node(3, "Dallas 3", "us")})}})}});
             return ok({{"node_list", Json::array({node(1, "Tokyo 1", "jp"), node(3, "Dallas 3", "us")})}});
         }},
        {"/api/v3/node/region", "/api/all/node_region",
         [](const FakeCall &call, bool) {
             // Only "zh_hans" gets the Chinese names; another language, or none, falls back to
             // English.
             const bool chinese = call.fields.textOf("lang") == "zh_hans";
             return Json::object({{"jp", Json::string(chinese ? "日本" : "Japan")},
                                  {"us", Json::string(chinese ? "美国" : "United States")}});
         }},
        {"/api/v3/node/region/miscellaneous", "/api/all/node_region/miscellaneous",
         [](const FakeCall &, bool) {
             return Json::object({{"jp", Json::object({{"order", Json::number(1)}})},
                                  {"us", Json::object({{"order", Json::number(2)}})}});
         }},
        {"/api/v3/isp/lookup", "",
         [](const FakeCall &call, bool) {
             return ok({{"ip", Json::string(call.fields.textOf("ip"))},
                        {"isp", Json::string("Fake Telecom")},
                        {"isp_keyword", Json::string("faketel")}});
         }},
        {"/api/v3/plan/get", "/light/dispatch/v2?cmd=price",
         [](const FakeCall &call, bool) {
             const std::string kind = call.fields.textOf("method");
             std::vector<Json> prices;
             for (const Json &plan : demoPlans()) {
                 const bool point = plan.textOf("method") == "point";
                 // An empty "method" lists all plans, "point" lists just pid 301, and any other
                 // value lists the plans that are not bought with points: 101, 102 and 201.
                 if (kind.empty() || (kind == "point") == point)
                     prices.push_back(plan);
             }
             return ok({{"method", Json::string(kind)}, {"prices", Json::array(std::move(prices))}});
         }},
        {"/api/v3/pay", "",
         [](const FakeCall &call, bool) {
             // A stablecoin order is paid to an address, shown as a QR code; every other one on a web page.
             const std::string method = call.fields.textOf("method");
             // The order ids in both branches are placeholders that the handler replaces with a
             // numbered one. This "payurl" is not a web page address ending in the order id, so it
             // stays as it is when the number changes.
             if (method == "usdt")
                 return ok({{"oid", Json::string("o-1002")}, {"method", Json::string(method)},
                            {"payurl", Json::string("TQ1x2y3z4w5v6u7t8s9r0qponm")}, {"mode", Json::string("qrcode")},
                            {"amount", Json::string("12500000")}, {"expire", Json::string("30")}});
             return ok({{"oid", Json::string("o-1001")}, {"method", Json::string(method)},
                        {"payurl", Json::string("http://127.0.0.1/pay/o-1001")}, {"expire", Json::string("15")}});
         }},
        {"/light/spy/pay/v2", "",
         [](const FakeCall &, bool) { return ok({{"oid", Json::string("o-legacy")}}); }},
        {"/api/v3/pay/iap", "/api/app/pay",
         [](const FakeCall &call, bool) {
             // The receipt says how the service takes it: "retry:…" refused for now, "refuse:…" for good;
             // a request without a session token is refused as the session's end.
             if (call.fields.textOf("token").empty())
                 return Json::object({{"error", Json::object({{"code", Json::number(401)},
                                                              {"reason", Json::string("invalid token")},
                                                              {"message", Json::string("invalid token")}})}});
             const std::string receipt = call.fields.textOf("verificationData");
             const auto refused = [](const char *reason) {
                 return Json::object({{"status", Json::string("fail")}, {"reason", Json::string(reason)}});
             };
             // rfind with position 0 can match only at the very start, so this is a prefix test:
             // "retry:abc" is refused, "x-retry:" is not.
             if (receipt.rfind("retry:", 0) == 0)
                 return refused("receipt_verification_error_retryable");
             if (receipt.rfind("refuse:", 0) == 0)
                 return refused("receipt_verification_error_non_retryable");
             // The id is named "order_id" and the path is not among payPaths(), so an in-app
             // purchase leaves no order for the order query to find.
             return ok({{"order_id", Json::string("o-iap")}, {"paid", Json::boolean(true)}});
         }},
        {"/api/v3/pay/discount", "/api/app/upgrade/discount",
         [](const FakeCall &, bool) { return ok({{"discount", Json::number(500)}}); }},
        {"/api/v3/coupons/validate", "/api/v2/coupons/validate",
         [](const FakeCall &, bool) {
             // Fixed amounts, whatever plan or code the request names. They fit pid 101 in rmb:
             // 1599 plus the discount of 400 is its price of 1999.
             return ok({{"final_prices", Json::object({{"rmb", Json::number(1599)}, {"usd", Json::number(799)}})},
                        {"discount_amounts", Json::object({{"rmb", Json::number(400)}, {"usd", Json::number(200)}})}});
         }},
        {"/api/v3/pay/cancel", "/api/app/upgrade/cancel", [](const FakeCall &, bool) { return ok({}); }},
    };
    return endpoints;
}

// The endpoints whose successful replies are recorded as orders, by current path. An endpoint
// added to the catalogue that should create orders has to be listed here too.
const std::set<std::string> &payPaths()
{
    static const std::set<std::string> paths{"/api/v3/pay", "/light/spy/pay/v2"};
    return paths;
}

constexpr long long kSecondsPerMinute = 60;

// The order a pay request made, from the plan it names: what the order query lists of it. A plan's length
// is in minutes, an access's in seconds; the devices the price covers are the devices the order allows.
Json orderAccess(const std::string &oid, const FakeCall &call)
{
    // A pid that matches no plan still gives an order, but one with just "oid" and "pid", and so
    // without a length, a device count or an amount.
    const std::string pid = call.fields.textOf("pid");
    Json access = Json::object({{"oid", Json::string(oid)}, {"pid", Json::string(pid)}});
    for (const Json &plan : demoPlans()) {
        if (plan.textOf("pid") != pid)
            continue;
        // Members the plan lacks stay absent from the order: pid 102 has no "type", so its order
        // has none either.
        for (const char *key : {"name", "type", "flow"})
            if (const Json *value = plan.find(key))
                access.set(key, *value);
        // For pid 101 this is 44640 * 60 = 2678400 seconds.
        if (const Json *minutes = plan.find("time"))
            access.set("time", Json::number(std::atoll(minutes->text().c_str()) * kSecondsPerMinute));
        // The price covers the plan's devices (one at least); a pay request's "link" adds devices to them.
        const Json *covered = plan.find("link");
        // atoll gives 0 for text that is not a number, and the two max calls keep the sum at one
        // or more. Pid 102 covers 2 devices, so a request with "link" 1 allows 3; pid 201 has no
        // "link" and counts as 1.
        const long long planDevices = std::max(1LL, covered ? std::atoll(covered->text().c_str()) : 0LL);
        const long long extra = std::max(0LL, std::atoll(call.fields.textOf("link").c_str()));
        access.set("link", Json::number(planDevices + extra));
        // A price may be a JSON text or an object already; writing the object out lets both go
        // through the same parse. The amount is kept as a JSON text, {"rmb": 1999} for pid 101,
        // and a plan priced in points alone gets no "payamount".
        if (const std::optional<Json> price = parseJson(plan.find("price")->isString() ? plan.textOf("price")
                                                                                        : writeJson(*plan.find("price"))))
            if (const Json *rmb = price->find("rmb"))
                access.set("payamount", Json::string("{\"rmb\": " + writeJson(*rmb) + "}"));
    }
    return access;
}

}  // namespace

namespace {

// One made order at this moment; the caller holds the state's lock.
Json orderNow(const PaymentOrders &orders, const PaymentOrders::Order &order)
{
    // Age is measured on the steady clock, so a change of the system time cannot settle an order
    // early or late. settleAfter and settledState are read at each query, so editing them also
    // affects orders already made.
    const bool settled = std::chrono::steady_clock::now() - order.madeAt >= orders.settleAfter;
    Json access = order.access;
    const std::string state = settled ? orders.settledState : std::string("paying");
    access.set("state", Json::string(state));
    if (state == "enable") {
        // The payment time is derived from the moment of the order, not from the query, so
        // repeated queries agree. An order made at 12:00:00 with the default 20 seconds shows
        // 12:00:20, and its end is counted from there. Orders in other states get neither time.
        const auto paid = order.madeAtWall + std::chrono::duration_cast<std::chrono::system_clock::duration>(orders.settleAfter);
        const Json *length = access.find("time");
        // An order without a length ends at the moment it was paid.
        const auto seconds = std::chrono::seconds(length ? std::atoll(length->text().c_str()) : 0);
        access.set("paytime", Json::string(serviceTime(paid)));
        access.set("end", Json::string(serviceTime(paid + seconds)));
    }
    return access;
}

}  // namespace

std::optional<Json> madePaymentOrder(CatalogueEndpointState &state, const std::string &oid)
{
    // The mutex is not recursive, so the caller must not hold it already; the same goes for
    // madePaymentOrders().
    std::lock_guard lock(state.mutex);
    const auto it = state.orders.made.find(oid);
    if (it == state.orders.made.end())
        return std::nullopt;
    return orderNow(state.orders, it->second);
}

std::vector<Json> madePaymentOrders(CatalogueEndpointState &state)
{
    std::lock_guard lock(state.mutex);
    std::vector<Json> orders;
    // The map is sorted by id as text, so the list follows that order and not the time of
    // purchase: "o-10000" would come before "o-1001".
    for (const auto &[oid, order] : state.orders.made)
        orders.push_back(orderNow(state.orders, order));
    return orders;
}

std::function<std::vector<Json>()> paymentOrderList(std::shared_ptr<CatalogueEndpointState> state)
{
    // The captured shared_ptr keeps the state alive for as long as the function is held, and each
    // call takes the lock afresh, so the states are those of the moment of the call.
    return [state] { return madePaymentOrders(*state); };
}

std::function<std::optional<Json>(const std::string &oid)> paymentOrderSource(std::shared_ptr<CatalogueEndpointState> state)
{
    return [state](const std::string &oid) { return madePaymentOrder(*state, oid); };
}

void addCatalogueEndpoints(FakeService &service, std::shared_ptr<CatalogueEndpointState> state)
{
    for (const CatalogueEndpoint &endpoint : catalogue()) {
        // The row is captured by value and the state by shared_ptr, so the handler depends on
        // neither the loop variable nor the caller's copy.
        service.addEndpoint({endpoint.currentPath, endpoint.legacyPath, true, true, [state, endpoint](const FakeCall &call) {
                                 CatalogueAnswer answer;
                                 {
                                     // The scripted answer is copied under the lock and used after
                                     // it, so a test may change the table while a reply is being
                                     // built; the change counts from the next request.
                                     std::lock_guard lock(state->mutex);
                                     if (auto it = state->answers.find(endpoint.currentPath); it != state->answers.end())
                                         answer = it->second;
                                 }
                                 Json reply;
                                 // A refusal wins over a scripted reply, and that over the
                                 // built-in one. An empty refusal text gives "fail" without a
                                 // "reason" member.
                                 if (answer.refusal) {
                                     reply = Json::object({{"status", Json::string("fail")}});
                                     if (!answer.refusal->empty())
                                         reply.set("reason", Json::string(*answer.refusal));
                                 } else if (answer.reply) {
                                     reply = *answer.reply;
                                 } else {
                                     // The check for an empty legacyPath keeps endpoints without a
                                     // legacy form from ever being taken as legacy.
                                     const bool legacy = !endpoint.legacyPath.empty() && call.endpoint == endpoint.legacyPath;
                                     reply = endpoint.reply(call, legacy);
                                 }
                                 // Added last, so an extra member replaces one of the same name in
                                 // whichever reply was chosen, "status" and "oid" included. The
                                 // order check below therefore sees the final values.
                                 for (const auto &[key, value] : answer.extra.members())
                                     reply.set(key, value);
                                 // A refused payment, or a scripted reply without an "oid",
                                 // records nothing. The lock is taken a second time here, since
                                 // the first one ended with the copy of the answer.
                                 if (payPaths().count(endpoint.currentPath) && reply.textOf("status") == "ok" &&
                                     !reply.textOf("oid").empty()) {
                                     std::lock_guard lock(state->mutex);
                                     // Every built-in answer makes an order of its own, as the service does.
                                     if (!answer.reply && !answer.extra.find("oid")) {
                                         // The first order is "o-1001" and the next "o-1002",
                                         // whatever placeholder the built-in reply carried. An id
                                         // given by a scripted reply or by the extra members is
                                         // kept, and the counter does not move.
                                         const std::string oid = "o-" + std::to_string(state->orders.nextNumber++);
                                         reply.set("oid", Json::string(oid));
                                         // The web page address ends in the order id, so it has to
                                         // follow the new number.
                                         if (const Json *url = reply.find("payurl");
                                             url && url->text().rfind("http://127.0.0.1/pay/", 0) == 0)
                                             reply.set("payurl", Json::string("http://127.0.0.1/pay/" + oid));
                                     }
                                     // Assigning by id means a scripted "oid" used twice replaces
                                     // the earlier order and starts its settling time again. The
                                     // steady time decides the state, the system time gives the
                                     // dates that are shown.
                                     state->orders.made[reply.textOf("oid")] = {orderAccess(reply.textOf("oid"), call),
                                                                                std::chrono::steady_clock::now(),
                                                                                std::chrono::system_clock::now()};
                                 }
                                 return FakeReply{200, reply};
                             }});
    }
}

}  // namespace mirrow::fake
