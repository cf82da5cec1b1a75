#pragma once

#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/config/config_dependents.h"

namespace mirrow::app {

class ApiClient;

inline constexpr const char *kConfigSection = "config";
inline constexpr const char *kStoredConfigKey = "serverConfig";

struct FetchConfigOptions {
    QString host;                         // a whole base URL to ask instead of the current host; empty: current
    std::optional<bool> storedOnFailure;  // none: fall back only while no host is confirmed
    QString state;                        // sent as "state" when not empty
    OptionalTimeout timeout;
    QString token;                        // the session token, empty when signed out
};

// The service's configuration data ("status" "ok"). A refusal raises MessageException with the service's
// reason. A failed exchange returns the stored configuration when the fallback applies and one is stored;
// otherwise the API version goes back to "3" and the ApiException of the reply is raised.
QCoro::Task<QJsonObject> fetchConfigurations(std::shared_ptr<ApiClient> api, FetchConfigOptions options);

// Whether the app is in the foreground: its window is active and this is not a background context.
bool appIsActive();

}  // namespace mirrow::app
