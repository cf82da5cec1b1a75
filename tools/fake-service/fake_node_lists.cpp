#include "fake_node_lists.h"

namespace mirrow::fake {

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
                existing.second = member.second;
                replaced = true;
            }
        if (!replaced)
            members.push_back(member);
    }
    return Json::object(std::move(members));
}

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

}  // namespace mirrow::fake
