#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fake_json.h"
#include "fake_node_server.h"
#include "test_ca.h"

namespace mirrow::fake {

struct CatalogueEndpointState;

// The demo's nodes: one status server per node on 127.0.0.1 under a certificate authority made up for the run,
// and the typed node list that points at them ("localhost", each server's port) with the names of their
// regions. A client that trusts the authority can test and choose them.
class DemoNodes {
public:
    DemoNodes() = default;
    DemoNodes(const DemoNodes &) = delete;
    DemoNodes &operator=(const DemoNodes &) = delete;

    std::string caCertificatePem() const { return m_authority.caCertificatePem(); }
    const Json &nodes() const { return m_nodes; }
    const Json &regionNames() const { return m_regionNames; }
    const std::vector<std::unique_ptr<FakeNodeServer>> &servers() const { return m_servers; }

private:
    friend std::unique_ptr<DemoNodes> startDemoNodes(CatalogueEndpointState &catalogue);

    // Declared first: the servers use it until they stop.
    TestCertificateAuthority m_authority;
    std::vector<std::unique_ptr<FakeNodeServer>> m_servers;
    Json m_nodes = Json::array();
    Json m_regionNames = Json::object();
};

// Starts the demo's nodes (a free and a VIP node in "jp_tokyo", a free node in "us") and makes the catalogue
// answer the node list, region names and region extras with them. Null when a server cannot start.
std::unique_ptr<DemoNodes> startDemoNodes(CatalogueEndpointState &catalogue);

}  // namespace mirrow::fake
