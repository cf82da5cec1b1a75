#pragma once

#include <QJsonObject>

#include <qcoro/qcorotask.h>

#include "api/field_map.h"

namespace mirrow::app {

class ApiClient;

// Tells the service which hosts failed; its reply data carries fresh "hub" (hosts) and "needle" (pages)
// lists. The device model and system version are added to the caller's fields. Raises ApiException for
// an error envelope and MessageException with the reason for a refusal.
QCoro::Task<QJsonObject> reportHosts(ApiClient &client, FieldMap fields);

}  // namespace mirrow::app
