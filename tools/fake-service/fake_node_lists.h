#pragma once

#include <string>

#include "fake_json.h"

namespace mirrow::fake {

// One node map as the service sends it; `extra` members are added (or replace) at the end.
Json fakeNode(const std::string &id, const std::string &type, const std::string &region, const std::string &ip,
              int port, std::vector<Json::Member> extra = {});

// A node list with the awkward entries a real list has: a disabled node, an offline one, one without a
// region, one without a type, one typed by "mode", one that is not an object, next to ordinary nodes in two
// regions and two types.
Json fakeNodeListWithEdges();

}  // namespace mirrow::fake
