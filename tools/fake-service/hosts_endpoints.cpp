/*
 * Provides the host report, the public pages and the data that goes into them. addHostsEndpoints
 * registers handlers that read the shared state under its mutex on each request, so a test can
 * change the replies while the service runs. encryptHostList turns hosts into one encrypted text,
 * and hostListPage wraps such blocks in HTML that can be put into the state's pages. setPingAnswer
 * works apart from that state, through the service's scenarios.
 */
#include "hosts_endpoints.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>

#include "fake_service.h"

namespace mirrow::fake {
namespace {

// EVP_EncodeBlock also writes a terminating NUL, hence the extra byte, which the resize cuts off
// again. 16 bytes need 24 characters, so the buffer has 25.
std::string base64(const std::string &bytes)
{
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                                        reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(written));
    return out;
}

// Gives an empty string for text that does not decode, which encryptHostList then refuses by its
// length.
std::string unbase64(const std::string &text)
{
    std::string out(3 * text.size() / 4 + 3, '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                                        reinterpret_cast<const unsigned char *>(text.data()), static_cast<int>(text.size()));
    if (written < 0)
        return {};
    // EVP_DecodeBlock counts the zero bytes that padding stands for, so each trailing '=' takes
    // one off. A 32-byte key is 44 characters with one '=': 33 bytes decoded, 32 kept.
    size_t size = static_cast<size_t>(written);
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i)
        --size;
    out.resize(size);
    return out;
}

Json stringList(const std::vector<std::string> &items)
{
    Json list = Json::array();
    for (const auto &item : items)
        list.items().push_back(Json::string(item));
    return list;
}

}  // namespace

void addHostsEndpoints(FakeService &service, std::shared_ptr<HostsEndpointState> state)
{
    // The handler shares ownership of the state, which therefore lives as long as the endpoint
    // does. A refusal takes precedence over the lists and still has HTTP status 200; only the body
    // tells it apart.
    service.addEndpoint({"/api/v3/hub/report", "/api/v2/domain/report", true, true, [state](const FakeCall &) {
                             std::lock_guard lock(state->mutex);
                             if (!state->reportRefusal.empty())
                                 return FakeReply{200, Json::object({{"status", Json::string("fail")},
                                                                     {"reason", Json::string(state->reportRefusal)}})};
                             Json reply = Json::object({{"status", Json::string("ok")}});
                             if (!state->reportWithoutHub)
                                 reply.set("hub", stringList(state->hub));
                             reply.set("needle", stringList(state->needle));
                             return FakeReply{200, std::move(reply)};
                         }});
    // A raw route, so it bypasses the checks addEndpoint asks for. The page is looked up by the
    // whole path, "/pages/" included.
    service.server().Get(R"(/pages/.*)", [state](const httplib::Request &request, httplib::Response &response) {
        std::lock_guard lock(state->mutex);
        auto it = state->pages.find(request.path);
        if (it == state->pages.end()) {
            response.status = 404;
            response.set_content("<html><body>not found</body></html>", "text/html");
            return;
        }
        response.set_content(it->second, "text/html; charset=utf-8");
    });
}

void setPingAnswer(FakeService &service, bool withMark, const std::string &countryCode)
{
    Json reply = Json::object({{"ok", Json::string("ok")}});
    if (withMark)
        reply.set("mark", Json::string("fake"));
    if (!countryCode.empty())
        reply.set("country_code", Json::string(countryCode));
    HttpScenario scenario;
    // A raw body replaces the endpoint's own reply. Scenarios are kept per path, so the current
    // and the legacy path each need it set.
    scenario.rawBody = writeJson(reply);
    service.setScenario("/api/v3/ping", scenario);
    service.setScenario("/light/link", scenario);
}

std::string encryptHostList(const std::string &base64Key, const std::vector<std::string> &hosts)
{
    std::string plain;
    for (size_t i = 0; i < hosts.size(); ++i)
        plain += (i ? "|" : "") + hosts[i];
    // The padding is 1 to 16 bytes, each holding the count: 20 characters get 12 bytes of value
    // 12, and a text of exactly 16 gets 16 more.
    const size_t pad = 16 - plain.size() % 16;
    plain.append(pad, static_cast<char>(pad));

    const std::string key = unbase64(base64Key);
    unsigned char iv[16];
    // AES-256 reads 32 bytes from the key pointer, so another length must stop here. The IV is
    // random, so the same hosts give a different text each time.
    if (key.size() != 32 || RAND_bytes(iv, sizeof iv) != 1)
        return {};
    // CTR is a stream mode: the output is exactly as long as the input, and the final call adds
    // nothing.
    std::string cipher(plain.size(), '\0');
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int written = 0;
    int finalWritten = 0;
    const bool ok =
        EVP_EncryptInit_ex(context, EVP_aes_256_ctr(), nullptr, reinterpret_cast<const unsigned char *>(key.data()), iv) == 1 &&
        EVP_EncryptUpdate(context, reinterpret_cast<unsigned char *>(cipher.data()), &written,
                          reinterpret_cast<const unsigned char *>(plain.data()), static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char *>(cipher.data()) + written, &finalWritten) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok)
        return {};
    // The two parts are encoded separately. The IV's is always 24 characters, so a reader can
    // split the text there without a separator.
    return base64(std::string(reinterpret_cast<const char *>(iv), sizeof iv)) + base64(cipher);
}

std::string hostListPage(const std::string &opening, const std::string &closing, const std::vector<std::string> &blocks,
                         bool escaped)
{
    std::string page = "<!DOCTYPE html><html><head><title>status</title></head><body><h1>Status</h1>\n";
    for (const auto &block : blocks) {
        page += "<p>Mirrors: " + opening + "\n<span>";
        if (!escaped) {
            page += block;
        } else {
            // Alternate the two escapes and break the text with markup and line breaks.
            for (size_t i = 0; i < block.size(); ++i) {
                char buffer[16];
                if (i % 3 == 0)
                    std::snprintf(buffer, sizeof buffer, "&#%d;", static_cast<unsigned char>(block[i]));
                else if (i % 3 == 1)
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned char>(block[i]));
                else
                    std::snprintf(buffer, sizeof buffer, "%c", block[i]);
                page += buffer;
                // Counts the block's own characters, not the escaped ones, so the markup never
                // lands inside an escape.
                if (i % 20 == 19)
                    page += "</span>\n<span>";
            }
        }
        page += "</span>\n" + closing + "</p>\n";
    }
    page += "</body></html>\n";
    return page;
}

}  // namespace mirrow::fake
