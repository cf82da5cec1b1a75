#pragma once

#include <QString>
#include <chrono>
#include <optional>

#include "field_map.h"
#include "http_exchange.h"

namespace mirrow::app {

constexpr auto kDefaultRequestTimeout = std::chrono::milliseconds(30'000);

// The most body a reply may carry unless the request asks for another limit: the deployment setting
// "api/maxReplyBytes", else kDefaultReplyLimitBytes.
qint64 defaultReplyLimitBytes();

// How one request is sent; everything but the path is optional.
struct RequestOptions {
    std::optional<FieldMap> params;            // the endpoint's own fields
    bool addCommon = true;                     // add app, version, lang, platform, device, channel
    bool sign = true;                          // add timestamp and sign
    bool absoluteUrl = false;                  // the path is a whole URL: no base URL in front of it
    QString baseOverride;                      // the base an absolute path starts with
    std::optional<QString> mode;               // forces a transport: "post", "get", "1", "3" or "zpq"
    std::optional<QString> language;           // the common field `lang`; the app's language by default
    std::chrono::milliseconds timeout = kDefaultRequestTimeout;  // limit of the whole exchange
    std::optional<qint64> maxReplyBytes;       // the reply's size limit; defaultReplyLimitBytes() when none
};

// A GET, as other parts of the app send it directly.
struct GetOptions {
    std::optional<FieldMap> query;             // fields placed in the query before the common ones
    bool addCommon = true;
    bool sign = true;
    bool absoluteUrl = false;
    QString baseOverride;
    std::optional<QString> language;
    std::chrono::milliseconds timeout = kDefaultRequestTimeout;
    int retries = 3;                           // retries of a 503 reply
    ProxyChoice proxyChoice;                   // none: the client's default route; runs on the network thread
    std::optional<qint64> maxReplyBytes;       // the reply's size limit; defaultReplyLimitBytes() when none
    BodySink bodySink;                         // a download: the body streams here, on the network thread
};

}  // namespace mirrow::app
