// Runs the fake service until it is interrupted:
//   fake-service [--port N] [--custom-transport-port N] [--tls-port N] [--stun] [--update-key PEM]
//                [--node-ca FILE] [--public-ip-ca FILE] [--order-settles-after SECONDS]
//                [--order-settles-as enable|disable|timeout]
// The REST API listens on --port; the custom message transport on its own port; TLS (with a test
// certificate authority made up for this run) only when --tls-port is given; a STUN server on a free UDP
// port of 127.0.0.1 with --stun. With --node-ca the node list names nodes that answer node tests on
// 127.0.0.1, under a certificate authority made up for the run whose certificate (PEM) goes to FILE;
// without it the catalogue answers its built-in list. An order made by a pay request stays "paying" for
// --order-settles-after seconds (20) and then takes the state of --order-settles-as ("enable").
// With --public-ip-ca the public-address services (address echo, country, summary) answer over TLS on
// 127.0.0.1 under a certificate authority of their own, whose certificate goes to FILE, and a STUN server
// answers beside them: a program pointed at them by its deployment settings asks nothing outside this
// machine for its public address.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "staff_scenario.h"
#include "account_auth_endpoints.h"
#include "account_endpoints.h"
#include "account_status_endpoints.h"
#include "catalogue_endpoints.h"
#include "config_endpoints.h"
#include "content_endpoints.h"
#include "fake_media.h"
#include "poster_endpoints.h"
#include "demo_nodes.h"
#include "device_endpoints.h"
#include "update_endpoints.h"
#include "fake_public_ip_services.h"
#include "fake_service.h"
#include "fake_stun_server.h"
#include "hosts_endpoints.h"
#include "probe_targets.h"
#include "session_endpoints.h"

namespace {
std::atomic<bool> g_stop{false};
void onSignal(int) { g_stop = true; }
}  // namespace

int main(int argc, char **argv)
{
    int port = 0;
    int customTransportPort = 0;
    int tlsPort = -1;
    bool stun = false;
    for (int i = 1; i < argc; ++i)
        stun = stun || std::strcmp(argv[i], "--stun") == 0;
    // The demo's test publisher key (PEM, made for the run); without one the packages carry no signature.
    std::string updateKeyFile;
    std::string nodeCaFile;
    std::string publicIpCaFile;
    bool notifications = false;
    bool tours = false;
    // An order made here is paid (or refused, or timed out) this long after the pay request.
    int orderSettleSeconds = 20;
    std::string orderSettledState = "enable";
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0)
            port = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--custom-transport-port") == 0)
            customTransportPort = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--tls-port") == 0)
            tlsPort = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--update-key") == 0)
            updateKeyFile = argv[i + 1];
        else if (std::strcmp(argv[i], "--node-ca") == 0)
            nodeCaFile = argv[i + 1];
        else if (std::strcmp(argv[i], "--public-ip-ca") == 0)
            publicIpCaFile = argv[i + 1];
        else if (std::strcmp(argv[i], "--notifications") == 0 && std::strcmp(argv[i + 1], "on") == 0)
            notifications = true;
        else if (std::strcmp(argv[i], "--tours") == 0 && std::strcmp(argv[i + 1], "on") == 0)
            tours = true;
        else if (std::strcmp(argv[i], "--order-settles-after") == 0)
            orderSettleSeconds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--order-settles-as") == 0)
            orderSettledState = argv[i + 1];
    }

    mirrow::fake::FakeService service;
    auto config = mirrow::fake::demoConfigState();
    mirrow::fake::addConfigEndpoints(service, config);
    mirrow::fake::ProbeTargets probes(service);
    // The status of the sessions this service hands out (sign-in, sign-up, guest) comes from their own
    // accounts; it takes the status path before the scripted session endpoints.
    auto auth = std::make_shared<mirrow::fake::AuthEndpointState>();
    auth->setScenario(mirrow::fake::demoAuthScenario());
    mirrow::fake::addAccountStatusEndpoint(service, auth);
    auto session = std::make_shared<mirrow::fake::SessionEndpointState>();
    mirrow::fake::addSessionEndpoints(service, session);
    auto account = std::make_shared<mirrow::fake::AccountEndpointState>();
    account->edit([](mirrow::fake::AccountScenario &scenario) { scenario = mirrow::fake::demoAccountScenario(); });
    mirrow::fake::addAccountEndpoints(service, account, session);
    auto content = std::make_shared<mirrow::fake::ContentEndpointState>();
    content->edit([tours](mirrow::fake::ContentScenario &scenario) {
        scenario = mirrow::fake::demoContentScenario();
        // The demo's product tours; the start-up checks and benchmarks go without them.
        if (tours)
            scenario.contents["tour"]["en"] = mirrow::fake::demoTours();
    });
    mirrow::fake::addContentEndpoints(service, content);
    mirrow::fake::addMediaEndpoints(service);
    mirrow::fake::addPosterEndpoints(service);
    mirrow::fake::addHostsEndpoints(service, std::make_shared<mirrow::fake::HostsEndpointState>());
    auto catalogue = std::make_shared<mirrow::fake::CatalogueEndpointState>();
    mirrow::fake::addCatalogueEndpoints(service, catalogue);
    catalogue->orders.settleAfter = std::chrono::seconds(orderSettleSeconds);
    catalogue->orders.settledState = orderSettledState;
    account->setOrderSource(mirrow::fake::paymentOrderSource(catalogue));
    account->setOrderList(mirrow::fake::paymentOrderList(catalogue));
    account->setOwnAccesses(mirrow::fake::ownAccessesOf(auth));
    std::unique_ptr<mirrow::fake::DemoNodes> demoNodes;
    if (!nodeCaFile.empty()) {
        demoNodes = mirrow::fake::startDemoNodes(*catalogue);
        std::ofstream ca(nodeCaFile, std::ios::binary | std::ios::trunc);
        if (!demoNodes || !(ca << demoNodes->caCertificatePem()) || !ca.flush()) {
            std::fprintf(stderr, "fake-service: cannot start the demo's nodes or write %s\n", nodeCaFile.c_str());
            return 1;
        }
    }
    mirrow::fake::addAccountAuthEndpoints(service, auth);
    mirrow::fake::addStaffScenario(*auth, *config);
    mirrow::fake::addDeviceEndpoints(service, std::make_shared<mirrow::fake::DeviceEndpointState>());
    auto update = std::make_shared<mirrow::fake::UpdateEndpointState>();
    if (!updateKeyFile.empty()) {
        mirrow::fake::UpdateScenario scenario;
        std::ifstream key(updateKeyFile);
        scenario.publisherKeyPem.assign(std::istreambuf_iterator<char>(key), std::istreambuf_iterator<char>());
        update->set(scenario);
    }
    mirrow::fake::addUpdateEndpoints(service, update);
    const int bound = service.start(port);
    if (bound < 0) {
        std::fprintf(stderr, "fake-service: cannot bind 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("fake-service listening on http://127.0.0.1:%d\n", bound);
    {
        // The connection test of the demo fetches this service's own answering URL through the tunnel.
        std::lock_guard lock(config->mutex);
        config->config.set("internet_test_status",
                           mirrow::fake::Json::string(R"({"status":"on","on_fail_action":"mark","domains":[")" +
                                                      probes.answerUrl() + R"("]})"));
        // Without an account the connect button offers the guest trial, which this service grants.
        config->config.set("guest_mode_status", mirrow::fake::Json::string("on"));
        // The demo's configured notifications; the whole-stack tests count the host's own notices and go
        // without them.
        if (notifications)
            config->config.set("notification_list", mirrow::fake::Json::string(mirrow::fake::demoNotificationList()));
    }
    if (service.startCustomTransport(customTransportPort) > 0)
        std::printf("fake-service custom transport on %s\n", service.customTransportBaseUrl().c_str());
    if (tlsPort >= 0 && service.startTls(tlsPort) > 0)
        std::printf("fake-service TLS on %s (test CA follows)\n%s", service.tlsBaseUrl().c_str(),
                    service.testCaPem().c_str());
    mirrow::fake::FakeStunServer stunServer;
    if (stun && stunServer.start() > 0) {
        stunServer.setMappedAddress("127.0.0.1", 40000);
        std::printf("fake-service STUN on 127.0.0.1:%d\n", stunServer.port());
    }
    mirrow::fake::FakePublicIpServices publicIp;
    mirrow::fake::FakeStunServer publicIpStun;
    if (!publicIpCaFile.empty()) {
        std::ofstream ca(publicIpCaFile, std::ios::binary | std::ios::trunc);
        if (publicIp.start() <= 0 || publicIpStun.start() <= 0 || !(ca << publicIp.caPem()) || !ca.flush()) {
            std::fprintf(stderr, "fake-service: cannot start the public-address services or write %s\n",
                         publicIpCaFile.c_str());
            return 1;
        }
        // The address the echo and summary services give, so every source agrees.
        publicIpStun.setMappedAddress(mirrow::fake::PublicIpAnswers().echoAnswer, 40000);
        std::printf("fake-service public address services on %s\n", publicIp.baseUrl().c_str());
        std::printf("fake-service public address STUN on 127.0.0.1:%d\n", publicIpStun.port());
    }
    if (demoNodes)
        for (const auto &node : demoNodes->servers())
            std::printf("fake-service node on 127.0.0.1:%d\n", node->port());
    std::fflush(stdout);

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    service.stop();
    return 0;
}
