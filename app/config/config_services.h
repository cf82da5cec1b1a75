#pragma once

#include <memory>

#include <qcoro/qcorotask.h>

#include "config_refresh.h"

namespace mirrow::app {

class ApiClient;
class LocaleModel;

// Lets a reply that announces a newer configuration start a refresh (on the next turn of the event loop,
// never inside the reply's own handling) of the context's `config`. Every execution context does this for its
// client.
void installConfigRefresher(const std::shared_ptr<ApiClient> &api, const ConfigRefresh &config);

// The UI context's readers of the applied configuration: navigation's values, the official web domain of
// the placeholders, the HTML pattern; and the locale model's server tables, freshness marks and the
// configuration steps of a language switch, which refresh `config`.
void installConfigReaders(LocaleModel &locale, const std::shared_ptr<ApiClient> &api, const ConfigRefresh &config);

// The start-up configuration's refresh timer, started with the program whatever the first fetch gives. The
// stored configuration and the first fetch are the splash's (`runSplashStartup`, `loadInitialData`). Its ticks
// refresh `config`.
void startRemoteConfig(const ConfigRefresh &config);

}  // namespace mirrow::app
