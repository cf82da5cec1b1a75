/*
 * Builds fixed node lists, region names and region weights as JSON, and can place a list among the
 * catalogue's prepared answers. A common builder supplies the usual members of a node, and each
 * list passes only what differs from them. The builders keep no state and return a fresh value on
 * each call; only the function that installs the answers changes shared state, and it does so
 * under that state's mutex.
 */
#include "fake_node_lists.h"

#include <mutex>

#include "catalogue_endpoints.h"

namespace mirrow::fake {

// Starts from seven default members and then applies the extras one by one. Region "jp_tokyo" with
// id "1" gives the host "jp_tokyo-1.node.test" and the name "Node 1", unless an extra says
// otherwise.
Json fakeNode(const std::string &id, const std::string &type, const std::string &region, const std::string &ip,
              int port, std::vector<Json::Member> extra)
{
    std::vector<Json::Member> members{{"type", Json::string(type)},
                                      {"id", Json::string(id)},
                                      {"name", Json::string("Node " + id)},
                                      {"host", Json::string(region + "-" + id + ".node.test")},
                                      {"ip", Json::string(ip)},
                                      {"port", Json::number(port)},
                                      {"region", Json::string(region)}};
    for (auto &member : extra) {
        bool replaced = false;
        for (auto &existing : members)
            if (existing.first == member.first) {
                // The new value takes the old one's place, so an overridden name stays third.
                // Since appended extras are searched too, a key given twice in the extras ends up
                // once, with its last value.
                existing.second = member.second;
                replaced = true;
            }
        if (!replaced)
            members.push_back(member);
    }
    return Json::object(std::move(members));
}

// The first "isp" text has stray blanks and an empty entry between its commas, and "disable" is
// the string "true", not a boolean. The last four entries are built without fakeNode, which would
// fill in the members they are meant to lack. Node 9 carries both "mode" and "type", with
// different values.
Json fakeNodeListWithEdges()
{
    return Json::array({
        fakeNode("1", "free", "jp_tokyo", "192.0.2.1", 443, {{"isp", Json::string(" acme , ,beta ")}}),
        fakeNode("2", "free", "jp_tokyo", "192.0.2.2", 443),
        fakeNode("3", "free", "us_dallas", "192.0.2.3", 443),
        fakeNode("4", "vip", "jp_tokyo", "192.0.2.4", 443),
        fakeNode("5", "free", "jp_tokyo", "192.0.2.5", 443, {{"disable", Json::string("true")}}),
        fakeNode("6", "free", "us_dallas", "192.0.2.6", 443, {{"status", Json::string("offline")}}),
        Json::object({{"type", Json::string("free")}, {"id", Json::string("7")}, {"ip", Json::string("192.0.2.7")}}),
        Json::object({{"id", Json::string("8")}, {"region", Json::string("jp_tokyo")}}),
        Json::object({{"mode", Json::string("svip")}, {"type", Json::string("free")}, {"id", Json::string("9")},
                      {"region", Json::string("sg")}}),
        Json::string("not a node"),
    });
}

// The hundreds of the id follow the type: 1xx free, 201 sign-up, 3xx regular and 4xx VIP. Tests
// that pick a node by id or count nodes per region depend on this table. In Singapore the free
// node 105 is disabled, while the VIP node 402 carries no "disable" member.
Json nodePickerNodes()
{
    // Port 9 (discard) is closed on test machines: a test of these nodes fails at once.
    constexpr int kClosedPort = 9;
    const std::string local = "127.0.0.1";
    return Json::array({
        fakeNode("101", "free", "jp_tokyo", local, kClosedPort, {{"name", Json::string("Tokyo A")}}),
        fakeNode("102", "free", "jp_osaka", local, kClosedPort, {{"name", Json::string("Osaka A")}}),
        fakeNode("103", "free", "us", local, kClosedPort, {{"name", Json::string("Dallas A")}, {"provider", Json::string("Acme")}}),
        fakeNode("104", "free", "de_berlin", local, kClosedPort, {{"name", Json::string("Berlin A")}}),
        fakeNode("105", "free", "sg", local, kClosedPort, {{"name", Json::string("Singapore A")}, {"disable", Json::string("true")}}),
        fakeNode("106", "free", "jp_tokyo", local, kClosedPort,
                 {{"name", Json::string("Tokyo B")}, {"status", Json::string("offline")}, {"isp", Json::string("acme,beta")},
                  {"tls_mode", Json::string("tls13")}, {"version", Json::string("2.1")}}),
        fakeNode("201", "free_signup", "jp_tokyo", local, kClosedPort, {{"name", Json::string("Tokyo Signup")}}),
        fakeNode("301", "regular", "jp_tokyo", local, kClosedPort, {{"name", Json::string("Tokyo Regular")}}),
        fakeNode("302", "regular", "us", local, kClosedPort, {{"name", Json::string("Dallas Regular")}}),
        fakeNode("401", "vip", "jp_tokyo", local, kClosedPort, {{"name", Json::string("Tokyo VIP")}}),
        fakeNode("402", "vip", "sg", local, kClosedPort, {{"name", Json::string("Singapore VIP")}}),
    });
}

// Wraps the list in the same "status" and "node_list" members that answerNodeCatalogue uses.
Json nodePickerNodeReply()
{
    return Json::object({{"status", Json::string("ok")}, {"node_list", nodePickerNodes()}});
}

// The keys are the same in both languages and only the display text changes. The "us" and "sg"
// nodes use the bare country code as their region, so those two keys name a country and a region
// at once.
Json nodePickerRegionNames(bool chinese)
{
    return Json::object({{"jp", Json::string(chinese ? "日本" : "Japan")},
                         {"jp_tokyo", Json::string(chinese ? "东京" : "Tokyo")},
                         {"jp_osaka", Json::string(chinese ? "大阪" : "Osaka")},
                         {"us", Json::string(chinese ? "美国" : "United States")},
                         {"sg", Json::string(chinese ? "新加坡" : "Singapore")},
                         {"de", Json::string(chinese ? "德国" : "Germany")},
                         {"de_berlin", Json::string(chinese ? "柏林" : "Berlin")}});
}

// Weights are JSON numbers, not strings. From lowest to highest the order is "us", "jp_tokyo",
// "jp_osaka", "sg", which differs from the alphabetical one, so sorting by weight can be told from
// sorting by key.
Json nodePickerRegionExtras()
{
    return Json::object({{"jp_tokyo", Json::object({{"weight", Json::number(2)}})},
                         {"jp_osaka", Json::object({{"weight", Json::number(3)}})},
                         {"us", Json::object({{"weight", Json::number(1)}})},
                         {"sg", Json::object({{"weight", Json::number(4)}})}});
}

// Both nodes override name and host, so the host built from region and id does not appear here.
Json homeNodes()
{
    return Json::array({fakeNode("1", "vip", "jp_tokyo", "203.0.113.7", 443,
                                 {{"name", Json::string("Tokyo 1")}, {"host", Json::string("tokyo1.example")}}),
                        fakeNode("2", "free", "jp_tokyo", "203.0.113.8", 443,
                                 {{"name", Json::string("Tokyo Free")}, {"host", Json::string("tokyo2.example")}})});
}

Json homeRegionNames() { return Json::object({{"jp", Json::string("Japan")}, {"jp_tokyo", Json::string("Tokyo")}}); }

void answerNodeCatalogue(CatalogueEndpointState &state, const Json &nodes, const Json &names)
{
    // One lock covers all three assignments, so a reader that takes the same mutex cannot see new
    // nodes with old region names.
    std::lock_guard lock(state.mutex);
    // Replaces any earlier answer for this path. The node list goes inside a status object, while
    // the region names below are the whole reply.
    state.answers["/api/v3/node/get"] = {std::nullopt, Json::object({{"status", Json::string("ok")}, {"node_list", nodes}}),
                                         Json::object()};
    state.answers["/api/v3/node/region"] = {std::nullopt, names, Json::object()};
    // The extras are an empty object, so no region has a weight after this call, even if an
    // earlier answer gave some.
    state.answers["/api/v3/node/region/miscellaneous"] = {std::nullopt, Json::object(), Json::object()};
}

}  // namespace mirrow::fake
