#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fake_json.h"

namespace mirrow::fake {

// The values the service shares with the client to check its signatures (the client's defaults).
struct SigningValues {
    std::string constant = "5f2b8c1e9d4a7036b1e8f0c2d9a4b7e6c3f1a850";
    std::string queryTable = "*!@#$%^()-_";  // replaces "&", "0" … "9"
};

std::string md5Hex(const std::string &bytes);

// A body's signature: md5 of the fields without "sign", keys sorted, compact, then the constant.
bool bodySignatureValid(const Json &fields, const SigningValues &values, std::string *why);
// A query's signature: md5 of the target up to "&sign=", with "&" and digits replaced by the table.
bool querySignatureValid(const std::string &target, const SigningValues &values, std::string *why);

// The query of a request target as ordered key and value texts, each percent-decoded.
Json queryFields(const std::string &target);
std::string percentDecode(const std::string &text);
// The path of a request target (before "?"), percent-decoded.
std::string targetPath(const std::string &target);

// The fields every request carries, in their order.
extern const std::vector<std::string> kCommonFields;
// The first common field that is missing (or not a text) in a request's fields; none when all are there.
std::optional<std::string> missingCommonField(const Json &fields);

}  // namespace mirrow::fake
