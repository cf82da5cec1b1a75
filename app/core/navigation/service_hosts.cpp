/*
 * Matches a host, without regard to case, against a list of domains read from the deployment
 * settings on each call.
 */
#include "service_hosts.h"

#include <QStringList>

#include "core/deployment_settings.h"

namespace mirrow::app {

bool isDeploymentServiceHost(const QString &host)
{
    if (host.isEmpty())
        return false;
    const QString lowered = host.toLower();
    const QStringList domains = DeploymentSettings::value(QStringLiteral("links/serviceDomains")).toStringList();
    for (QString domain : domains) {
        domain = domain.trimmed().toLower();
        // The added dot keeps out a host that merely ends in the same letters as a domain.
        if (!domain.isEmpty() && (lowered == domain || lowered.endsWith(QLatin1Char('.') + domain)))
            return true;
    }
    return false;
}

}  // namespace mirrow::app
