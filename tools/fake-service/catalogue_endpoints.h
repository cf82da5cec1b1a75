#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "fake_json.h"

namespace mirrow::fake {

class FakeService;

// How one catalogue or commerce endpoint answers, keyed by its current path.
struct CatalogueAnswer {
    std::optional<std::string> refusal;  // status "fail" with this reason ("" for a refusal without one)
    std::optional<Json> reply;           // the whole reply map instead of the built-in one
    Json extra = Json::object();         // members added to the reply (a refusal's details, say)
};

// Shared between a test and the service's thread.
struct CatalogueEndpointState {
    std::mutex mutex;
    std::map<std::string, CatalogueAnswer> answers;
};

// Node list, regions and region extras, ISP lookup, plans, payment (current, legacy and in-app purchase),
// upgrade discount, coupon validation and upgrade cancellation, under both API modes.
void addCatalogueEndpoints(FakeService &service, std::shared_ptr<CatalogueEndpointState> state);

}  // namespace mirrow::fake
