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

// The node list a node picker shows: free, sign-up, regular and VIP nodes; Japan with two regions, the
// United States with one, Singapore with only disabled nodes, Germany without a weight; a disabled node, an
// offline one and nodes with providers, ISPs and versions. Every address is 127.0.0.1 on a closed port, so a
// region test started from it never leaves this machine.
Json nodePickerNodes();
// The reply of "/api/v3/node/get" with that list.
Json nodePickerNodeReply();
// Display names of its regions and countries.
Json nodePickerRegionNames(bool chinese);
// The region extras with their weights; "de_berlin" has none.
Json nodePickerRegionExtras();

// A small list for the home screen: one VIP node ("Tokyo 1", 203.0.113.7:443) and one free node ("Tokyo Free",
// 203.0.113.8:443), both in "jp_tokyo", and the names of that region and its country.
Json homeNodes();
Json homeRegionNames();

struct CatalogueEndpointState;
// Makes the catalogue answer the node list, region names and region extras with `nodes` and `names`.
void answerNodeCatalogue(CatalogueEndpointState &state, const Json &nodes, const Json &names);

}  // namespace mirrow::fake
