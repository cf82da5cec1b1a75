#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;
class QUrl;

namespace mirrow::app {

// The remote log service's pieces: global attributes that describe the situation (language, country, host,
// user, routing mode, connection state), per-kind switches from the configuration that tell callers which
// failures to report, and the service token kept in secure storage. Records go, with the attributes, as one
// JSON POST each to the deployment's log endpoint ("logShipping/endpoint"); without an endpoint or a token
// nothing is sent. Callers never wait for the answer and never see a failure.
class LogShippingAgent {
public:
    LogShippingAgent();
    ~LogShippingAgent();

    // Posts the record with the global attributes; secrets and URL queries are removed first.
    void send(const QVariantMap &record);

private:
    std::unique_ptr<QNetworkAccessManager> m_network;
};

// The global attributes of every record in this execution context.
const QVariantMap &logAttributes();
// A map value merged onto a map already held under the same key keeps the old entries (new ones win);
// anything else, none included, replaces the old value.
void mergeLogAttributes(const QVariantMap &attributes);

// The switches per record kind; a kind is on when it has no entry or its value is a flag that is on.
const QVariantMap &logEventSwitches();
bool isLogEventOn(const QString &kind);

// After each configuration: the switches from "new_relic_log_events" and, when "new_relic_token" brings a
// text other than the stored one, stores it under "newRelicToken" and starts shipping with its "macosToken".
// Never fails.
QCoro::Task<> applyLogShippingConfig();

// Starts shipping with `token`, or with the stored token when none is given. Never fails.
QCoro::Task<> startLogShipping(std::optional<QString> token = std::nullopt);
// The platform token from the stored "newRelicToken" text; empty when there is none.
QCoro::Task<QString> readLogShippingToken();
// Hands a record to the locator's agent; completes at once.
QCoro::Task<> sendRemoteLog(QVariantMap record);

// The deployment's log endpoint when it may carry the token: https, or plain http to this machine's own
// address; empty otherwise.
QUrl logShippingEndpoint();

// Forgets the attributes, switches and token of this execution context (tests).
void resetLogShippingState();

}  // namespace mirrow::app
