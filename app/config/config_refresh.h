#pragma once

#include <QJsonObject>
#include <QString>
#include <chrono>
#include <exception>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/config/config_dependents.h"

namespace mirrow::app {

struct RefreshConfigOptions {
    bool useServerMark = false;                      // fetch when the service announced a newer configuration
    std::optional<std::chrono::milliseconds> maxAge;  // fetch when the last fetch is older
    bool applyCached = false;                         // otherwise re-apply the cached data of the language
    std::optional<QString> host;                      // ask this base URL instead of the current host
    std::optional<bool> storedOnFailure;              // see FetchConfigOptions
    QString state;
    OptionalTimeout timeout;
    bool awaitNotifications = false;                  // wait for the configured notifications to be scheduled
};

// How a refresh ended: no failure when it was done or nothing had to be done, else what failed.
struct RefreshOutcome {
    std::exception_ptr failure;
    bool succeeded() const { return !failure; }
};

struct ApplyConfigOptions {
    std::optional<QString> language;
    OptionalTimeout timeout;
    bool awaitNotifications = false;
};

// One execution context's configuration refresh: the fetch, the store and the application, with the
// dependents every application starts in that context. Its composition root builds it over the context's
// ConfigDependents (the UI's in app/startup/, a background job's in the job's thread, a test over its fakes)
// and hands it to every part of the context that refreshes or applies the configuration. A copy starts the
// same dependents; a task it started needs only the dependents, not the object, to outlive it.
class ConfigRefresh {
public:
    explicit ConfigRefresh(ConfigDependents dependents) : m_dependents(dependents) {}

    // Fetches, stores and applies the configuration for the current language when the freshness marks say
    // it is due (a fetch in flight makes it not due). Never raises: the outcome carries the failure of the
    // fetch or of the application, if any.
    QCoro::Task<RefreshOutcome> refresh(RefreshConfigOptions options = {}) const;

    // Replaces the applied configuration with `data`, derives the app-wide values from it and starts the
    // refreshes that depend on it, in a fixed order. Raises ConfigShapeError when "config" or "app_update" is
    // present but not an object; the other malformed values keep their previous derived value.
    QCoro::Task<> apply(QJsonObject data, ApplyConfigOptions options = {}) const;

private:
    ConfigDependents m_dependents;
};

}  // namespace mirrow::app
