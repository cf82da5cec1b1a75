#pragma once

#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

class ApiClient;

// Which kind of start this is for the service, from the stored "version" text (version "+" build of the
// last run whose registration succeeded): "new" with nothing stored, "update" when this version is newer
// or the same version has a larger build; none otherwise.
std::optional<QString> registrationType(const std::optional<QString> &stored, const QString &version,
                                        const QString &build);

// Tells the service that this device runs this version of the app. After a success the current version
// is stored and, when a type applied, "first_open_hub_connected_<type>" is logged. Never fails.
QCoro::Task<> registerDevice(std::shared_ptr<ApiClient> api);

}  // namespace mirrow::app
