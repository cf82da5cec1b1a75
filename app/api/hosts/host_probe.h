#pragma once

#include <QJsonObject>
#include <vector>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

// A probe's result: the ping reply's data (it holds "mark") when the host is healthy; otherwise a failure
// map with "host" and, when the failure came with one, "error" (the reply envelope's error map).
using ProbeResult = QJsonObject;
using ProbeFuture = QCoro::Task<std::optional<ProbeResult>>;

// True for a healthy result.
bool isHealthyResult(const ProbeResult &result);
// True for a failure result: a text "host" and no "mark".
bool isFailureResult(const ProbeResult &result);

// Pings one host over the transport its address implies and records the answer in the host status table.
// `onResult` receives the result first; the future completes with it, or with none when handling the
// answer failed (then `onResult` is not called). Never raises.
ProbeFuture probeHost(QString host, std::function<void(const ProbeResult &)> onResult = {},
                      std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// The same with the time-out given as it is.
ProbeFuture probeHostWithin(QString host, std::function<void(const ProbeResult &)> onResult,
                            std::chrono::milliseconds limit);

struct ProbeGroupOptions {
    std::function<void()> onHostFound;
    bool keepManualHost = false;
    std::optional<QStringList> hosts;  // none: the known hosts
    bool acceptAfterConfirmed = true;
    std::optional<std::chrono::milliseconds> timeout;
};

// Probes of one group in flight at once; the others wait in list order and start as earlier ones end. A
// long list of unreachable hosts then holds a bounded number of sockets and buffers, and the few answers
// that matter are not starved by thousands of connections begun in one turn of the event loop.
inline constexpr int kProbesInFlight = 64;

// Probes every host of the list, at most `kProbesInFlight` at a time, all with the time-out in force when
// the group begins; the futures come back at once, in list order. The first healthy answer the group
// accepts becomes the base URL and confirms it. While a request has timed out in this run, custom-transport
// hosts are preferred: a healthy HTTP host only becomes the group's fallback, which is made the base URL
// when the group has finished without a better one, so a group that confirmed a host always ends by calling
// `onHostFound`.
std::vector<ProbeFuture> probeHostGroup(ProbeGroupOptions options);

}  // namespace mirrow::app
