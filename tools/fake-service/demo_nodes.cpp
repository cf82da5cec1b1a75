#include "demo_nodes.h"

#include "fake_node_lists.h"

namespace mirrow::fake {
namespace {

struct DemoNodeRow {
    const char *id;
    const char *type;
    const char *region;
    const char *name;
};

// A free and a VIP node in one region, so the chooser shows both tiers, and a free node in a second country.
constexpr DemoNodeRow kDemoNodes[] = {
    {"1", "free", "jp_tokyo", "Tokyo Free"},
    {"2", "vip", "jp_tokyo", "Tokyo VIP"},
    {"3", "free", "us", "United States Free"},
};

// The status servers' certificate names "localhost" and 127.0.0.1; a node test verifies the node's host.
constexpr const char *kNodeHost = "localhost";
constexpr const char *kNodeIp = "127.0.0.1";

}  // namespace

std::unique_ptr<DemoNodes> startDemoNodes(CatalogueEndpointState &catalogue)
{
    auto demo = std::make_unique<DemoNodes>();
    std::vector<Json> nodes;
    for (const DemoNodeRow &row : kDemoNodes) {
        auto server = std::make_unique<FakeNodeServer>(demo->m_authority, NodeBehaviour::Answer);
        const int port = server->start();
        if (port <= 0)
            return nullptr;
        nodes.push_back(fakeNode(row.id, row.type, row.region, kNodeIp, port,
                                 {{"name", Json::string(row.name)}, {"host", Json::string(kNodeHost)}}));
        demo->m_servers.push_back(std::move(server));
    }
    demo->m_nodes = Json::array(std::move(nodes));
    demo->m_regionNames = Json::object({{"jp", Json::string("Japan")},
                                        {"jp_tokyo", Json::string("Tokyo")},
                                        {"us", Json::string("United States")}});
    answerNodeCatalogue(catalogue, demo->m_nodes, demo->m_regionNames);
    return demo;
}

}  // namespace mirrow::fake
