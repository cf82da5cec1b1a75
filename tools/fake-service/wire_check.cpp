/*
 * Recomputes the signatures a client puts on its requests and takes request targets apart for the
 * service. Both signature checks build the text the client should have hashed and compare its md5
 * with the one sent; on failure they put the reason in `*why`, which must not be null, and on
 * success they leave it alone. The query check works on the raw target, before percent-decoding,
 * because the digits inside escapes are part of what is signed.
 */
#include "wire_check.h"

#include <openssl/evp.h>

#include <cstdio>

namespace mirrow::fake {

// missingCommonField() walks this list in order, so with several fields absent the earliest one is
// reported.
const std::vector<std::string> kCommonFields = {"app", "version", "lang", "platform", "device", "channel"};

// Gives 32 lowercase hex digits. The signature checks compare text exactly, so a signature in
// uppercase does not match.
std::string md5Hex(const std::string &bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string out;
    // Two digits and the terminating zero that snprintf writes.
    char buffer[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(buffer, sizeof buffer, "%02x", digest[i]);
        out += buffer;
    }
    return out;
}

bool bodySignatureValid(const Json &fields, const SigningValues &values, std::string *why)
{
    const Json *sign = fields.find("sign");
    if (!sign || !sign->isString()) {
        *why = "missing sign";
        return false;
    }
    // Only the presence of the timestamp is checked; its value counts through the hash.
    if (!fields.find("timestamp")) {
        *why = "missing timestamp";
        return false;
    }
    // Works on a copy, so the caller's fields keep their "sign".
    Json unsignedFields = fields;
    unsignedFields.remove("sign");
    const std::string expected = md5Hex(writeJsonSortedKeys(unsignedFields) + values.constant);
    if (expected != sign->text()) {
        *why = "invalid sign";
        return false;
    }
    return true;
}

bool querySignatureValid(const std::string &target, const SigningValues &values, std::string *why)
{
    // The last "&sign=" counts and all text after it is taken as the signature, so "sign" has to
    // be the final parameter.
    const size_t signAt = target.rfind("&sign=");
    if (signAt == std::string::npos) {
        *why = "missing sign";
        return false;
    }
    const std::string covered = target.substr(0, signAt);
    if (covered.find("timestamp=") == std::string::npos) {
        *why = "missing timestamp";
        return false;
    }
    std::string substituted = covered;
    // The table needs 11 characters: index 0 for "&", then one per digit. With the default table
    // "a=1&b=20" becomes "a=@*b=#!".
    for (char &c : substituted) {
        if (c == '&')
            c = values.queryTable[0];
        else if (c >= '0' && c <= '9')
            c = values.queryTable[1 + (c - '0')];
    }
    // 6 is the length of "&sign=".
    if (md5Hex(substituted) != target.substr(signAt + 6)) {
        *why = "invalid sign";
        return false;
    }
    return true;
}

std::string percentDecode(const std::string &text)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape that is cut short or has a character that is no hex digit stays as it is: "%4"
        // and "%zz" come out unchanged. "%2F" gives 2 * 16 + 15 = 47, a slash. A plus sign is not
        // turned into a space.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex(text[i + 1]);
            const int low = hex(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string targetPath(const std::string &target)
{
    // Without a "?" this is npos, and substr() then takes the whole target.
    const size_t query = target.find('?');
    return percentDecode(target.substr(0, query));
}

Json queryFields(const std::string &target)
{
    Json fields = Json::object();
    const size_t query = target.find('?');
    if (query == std::string::npos)
        return fields;
    const std::string text = target.substr(query + 1);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string pair = text.substr(start, end - start);
        if (!pair.empty()) {
            const size_t equals = pair.find('=');
            // The pair is split before decoding, so an escaped "&" or "=" stays inside its key or
            // value. Only the first "=" divides: "a=b=c" gives the value "b=c", and "a" alone
            // gives an empty text.
            const std::string key = percentDecode(pair.substr(0, equals));
            const std::string value = equals == std::string::npos ? std::string() : percentDecode(pair.substr(equals + 1));
            fields.set(key, Json::string(value));
        }
        start = end + 1;
    }
    return fields;
}

std::optional<std::string> missingCommonField(const Json &fields)
{
    for (const auto &name : kCommonFields) {
        const Json *value = fields.find(name);
        if (!value || !value->isString())
            return name;
    }
    // A platform that is present but not "macos" is reported like a missing one.
    if (fields.textOf("platform") != "macos")
        return std::string("platform");
    return std::nullopt;
}

}  // namespace mirrow::fake
