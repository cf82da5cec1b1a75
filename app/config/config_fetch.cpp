/*
 * Asks the service for its configuration and, when the exchange fails, may answer with the copy
 * saved in secure storage. fetchConfigurations gathers the fields, picks a path to suit the host's
 * API mode, sends the request and returns the reply's data. On an error reply it tries the stored
 * copy if the fallback applies; otherwise it resets the API version and raises the error.
 */
#include "config_fetch.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "api/api_client.h"
#include "api/endpoints/endpoint_reply.h"
#include "api/hosts/host_registry.h"
#include "core/config/config_schedule.h"
#include "core/secure/secure_store.h"
#include "core/config/remote_config.h"
#include "core/logs/caught.h"

namespace mirrow::app {
namespace {

const QString kCurrentPath = QStringLiteral("/api/v3/configurations");
const QString kLegacyPath = QStringLiteral("/light/dispatch/v2?cmd=const");

bool fallBackToStored(const std::optional<bool> &storedOnFailure)
{
    // An explicit choice wins; without one, a confirmed host gets no fallback, so its failure
    // reaches the caller.
    return storedOnFailure ? *storedOnFailure : !HostRegistry::instance().hostConfirmed();
}

}  // namespace

bool appIsActive()
{
    // Checked first because a background job shares the process with the UI, whose application
    // state can be active meanwhile.
    if (ConfigSchedule::instance().backgroundMode())
        return false;
    auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return gui && gui->applicationState() == Qt::ApplicationActive;
}

QCoro::Task<QJsonObject> fetchConfigurations(std::shared_ptr<ApiClient> api, FetchConfigOptions options)
{
    FieldMap fields;
    fields.insert(QStringLiteral("active"), appIsActive());
    fields.insert(QStringLiteral("token"), options.token);
    if (!options.state.isEmpty())
        fields.insert(QStringLiteral("state"), options.state);

    RequestOptions request;
    request.params = fields;
    std::optional<QString> mode;
    QString current = kCurrentPath;
    QString legacy = kLegacyPath;
    // Both candidate paths become absolute and the mode is this host's own, so the path choice
    // doesn't follow the current host.
    if (!options.host.isEmpty()) {
        mode = api->apiModeFor(options.host);
        current.prepend(options.host);
        legacy.prepend(options.host);
        request.mode = mode;
        request.absoluteUrl = true;
        request.baseOverride = options.host;
    }
    if (options.timeout)
        request.timeout = *options.timeout;
    const QString path = api->selectApiPath(current, legacy, mode);
    const ReplyEnvelope reply = co_await api->sendRequest(path, request);
    if (!reply.isError())
        co_return okData(reply);

    if (fallBackToStored(options.storedOnFailure)) {
        std::optional<QJsonValue> stored;
        try {
            stored = co_await secureReadJson(QString::fromLatin1(kStoredConfigKey));
        } catch (...) {
            logCaught(QStringLiteral("Reading the stored configuration"));
            stored.reset();  // no secure storage in this context: nothing to fall back to
        }
        // A stored value that is not a JSON object counts as none, and the reply's error is raised
        // below.
        if (stored && stored->isObject())
            co_return stored->toObject();
    }
    RemoteConfig::instance().setApiVersion(QStringLiteral("3"));
    HostRegistry::instance().recomputeApiMode();
    raiseApiError(reply);
}

}  // namespace mirrow::app
