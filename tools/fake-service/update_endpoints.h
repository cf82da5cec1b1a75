#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "fake_json.h"

namespace mirrow::fake {

class FakeService;

// The announced app version and the installer packages the service hands out. The good package is signed
// with the publisher's private key; the bad one carries a signature over other bytes.
struct UpdateScenario {
    std::string version = "99.0.0";
    std::string forceVersion = "0";
    std::string message = "Faster connections";
    std::string package = "fake installer package\n";
    // PEM of the publisher's RSA private key; without one the packages have no signature (404).
    std::string publisherKeyPem;
};

class UpdateEndpointState {
public:
    UpdateScenario scenario() const
    {
        std::lock_guard lock(m_mutex);
        return m_scenario;
    }
    void set(UpdateScenario scenario)
    {
        std::lock_guard lock(m_mutex);
        m_scenario = std::move(scenario);
    }

private:
    mutable std::mutex m_mutex;
    UpdateScenario m_scenario;
};

// The raw RSA-PSS signature (SHA-256, MGF1-SHA-256, salt of the digest's length) of `bytes`; empty when the
// key does not load.
std::string signWithPublisherKey(const std::string &privateKeyPem, const std::string &bytes);

// The configuration's update section announcing the scenario's version with the good package at `baseUrl`.
Json updateAnnouncement(const UpdateScenario &scenario, const std::string &baseUrl);

// GET "/update/manifest.json" (and "/update/manifest_<language>.json"), "/update/mirrow.pkg" and
// "/update/mirrow-bad.pkg", each package with its ".sig". Packages go out chunked, without a length.
void addUpdateEndpoints(FakeService &service, std::shared_ptr<UpdateEndpointState> state);

}  // namespace mirrow::fake
