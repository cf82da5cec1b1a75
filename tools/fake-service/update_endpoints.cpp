/*
 * Plays the update server for a client under test: HTTP routes hand out a manifest, a package in a
 * good and a bad form, and a signature for each. Every handler copies the scenario out of the
 * shared state when its request arrives, so a scenario set between two requests shapes the second
 * one. The signature is computed afresh per request from the scenario's key and package. Package
 * and signature bytes both leave through the chunked sender.
 */
#include "update_endpoints.h"

#include <httplib.h>
#include <algorithm>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "fake_service.h"

namespace mirrow::fake {
namespace {

// Small pieces, so a client sees the package arrive over several reads.
constexpr size_t kChunkBytes = 4096;

void sendChunked(httplib::Response &response, std::string bytes, const char *type)
{
    // The content provider runs after the route handler has returned, so the lambda shares
    // ownership of the bytes instead of pointing at a local.
    auto body = std::make_shared<std::string>(std::move(bytes));
    response.set_chunked_content_provider(type, [body](size_t offset, httplib::DataSink &sink) {
        // `offset` counts the bytes already sent. A body of 10000 bytes goes out as 4096, 4096 and
        // 1808; the call with offset 10000 then ends the response. An empty body ends on the first
        // call.
        if (offset < body->size())
            sink.write(body->data() + offset, std::min(kChunkBytes, body->size() - offset));
        else
            sink.done();
        return true;
    });
}

}  // namespace

std::string signWithPublisherKey(const std::string &privateKeyPem, const std::string &bytes)
{
    // The BIO reads the caller's string in place without copying it, so it must be freed before
    // that string goes away.
    BIO *bio = BIO_new_mem_buf(privateKeyPem.data(), static_cast<int>(privateKeyPem.size()));
    EVP_PKEY *key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (!key)
        return {};
    std::string signature;
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    EVP_PKEY_CTX *keyContext = nullptr;
    size_t length = 0;
    // The init call creates `keyContext`, so the PSS settings can only follow it. The context owns
    // `keyContext`, which is why it is not freed below. A key that is not RSA fails at the padding
    // call and yields an empty signature.
    if (EVP_DigestSignInit(context, &keyContext, EVP_sha256(), nullptr, key) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING) == 1 &&
        EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, RSA_PSS_SALTLEN_DIGEST) == 1 &&
        EVP_DigestSignUpdate(context, bytes.data(), bytes.size()) == 1 &&
        EVP_DigestSignFinal(context, nullptr, &length) == 1) {
        // The first final call only reports the largest possible size; the second writes the
        // signature and sets the real length, for example 256 bytes for a 2048-bit key.
        signature.resize(length);
        if (EVP_DigestSignFinal(context, reinterpret_cast<unsigned char *>(signature.data()), &length) == 1)
            signature.resize(length);
        else
            signature.clear();
    }
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return signature;
}

Json updateAnnouncement(const UpdateScenario &scenario, const std::string &baseUrl)
{
    return Json::object({{"version", Json::string(scenario.version)},
                         {"manual_check_version", Json::string(scenario.version)},
                         {"force_version", Json::string(scenario.forceVersion)},
                         {"message", Json::string(scenario.message)},
                         {"url", Json::string(baseUrl + "/update/mirrow.pkg")}});
}

void addUpdateEndpoints(FakeService &service, std::shared_ptr<UpdateEndpointState> state)
{
    auto &server = service.server();
    // The language group is optional: "/update/manifest_zh_hant.json" captures "_zh_hant" and
    // drops the underscore, while the plain name falls back to "en".
    server.Get(R"(/update/manifest(_[a-z_]+)?\.json)", [state](const httplib::Request &request, httplib::Response &response) {
        const UpdateScenario scenario = state->scenario();
        const std::string language = request.matches[1].matched ? request.matches[1].str().substr(1) : "en";
        // The Host header is the address the client itself used, so the package URL leads back to
        // this server on whatever port it got.
        const std::string base = "http://" + request.get_header_value("Host");
        Json manifest = updateAnnouncement(scenario, base);
        manifest.set("language", Json::string(language));
        response.set_content(writeJson(manifest), "application/json");
    });
    const auto packageOf = [](const UpdateScenario &scenario, bool bad) {
        return bad ? scenario.package + "tampered after signing\n" : scenario.package;
    };
    server.Get(R"(/update/mirrow(-bad)?\.pkg)", [state, packageOf](const httplib::Request &request, httplib::Response &response) {
        sendChunked(response, packageOf(state->scenario(), request.matches[1].matched), "application/octet-stream");
    });
    server.Get(R"(/update/mirrow(-bad)?\.pkg\.sig)", [state](const httplib::Request &, httplib::Response &response) {
        const UpdateScenario scenario = state->scenario();
        // Both packages carry the signature of the good bytes: the bad one's does not match its own.
        const std::string signature = signWithPublisherKey(scenario.publisherKeyPem, scenario.package);
        // Empty stands for a key that did not load and for a failed signing step alike.
        if (signature.empty()) {
            response.status = 404;
            return;
        }
        sendChunked(response, signature, "application/octet-stream");
    });
}

}  // namespace mirrow::fake
