#pragma once

#include <QString>

namespace mirrow::app {

// Whether a host belongs to the service: one of the deployment's service domains ("links/serviceDomains")
// or a subdomain of one, in any case. An empty host belongs to none.
bool isDeploymentServiceHost(const QString &host);

}  // namespace mirrow::app
