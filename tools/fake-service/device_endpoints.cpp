/*
 * Records device registrations in the shared state and answers "ok", or "fail" with the configured
 * reason. The handler holds the state's mutex from start to end, so the record and the answer
 * belong together.
 */
#include "device_endpoints.h"

#include "fake_json.h"
#include "fake_service.h"

namespace mirrow::fake {

void addDeviceEndpoints(FakeService &service, std::shared_ptr<DeviceEndpointState> state)
{
    service.addEndpoint({"/api/v3/device/register", "/api/v2/device/register", true, true, [state](const FakeCall &call) {
                             std::lock_guard lock(state->mutex);
                             DeviceRegistration registration;
                             registration.bundleId = call.fields.textOf("bundleId");
                             registration.uuid = call.fields.textOf("uuid");
                             // Kept apart from the text because an empty type alone would not tell
                             // a missing field from one sent empty.
                             registration.hasType = call.fields.find("type") != nullptr;
                             registration.type = call.fields.textOf("type");
                             // Stored before the refusal check, so refused attempts are recorded
                             // too.
                             state->registrations.push_back(registration);
                             if (!state->refusal.empty())
                                 return FakeReply{200, Json::object({{"status", Json::string("fail")},
                                                                     {"reason", Json::string(state->refusal)}})};
                             return FakeReply{200, Json::object({{"status", Json::string("ok")}})};
                         }});
}

}  // namespace mirrow::fake
