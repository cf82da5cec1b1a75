#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mirrow::fake {

class FakeService;

// One device registration as the service received it.
struct DeviceRegistration {
    std::string bundleId;
    std::string uuid;
    std::string type;  // "new", "update", or empty when the app sent none
    bool hasType = false;
};

// What the device registration records and answers; tests read and shape it under `mutex`.
struct DeviceEndpointState {
    std::mutex mutex;
    std::vector<DeviceRegistration> registrations;
    // Not empty: the registration is refused with this reason.
    std::string refusal;
};

// The device registration under both API modes.
void addDeviceEndpoints(FakeService &service, std::shared_ptr<DeviceEndpointState> state);

}  // namespace mirrow::fake
