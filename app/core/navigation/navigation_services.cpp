/*
 * Holds the table of callbacks navigation can call and gives each process one shared instance of
 * it. The first request builds the table from the defaults, and callers then get a mutable
 * reference, so a callback replaced there changes for everyone. Two defaults are helpers from
 * here: the service-host check and the placeholder filler.
 */
#include "navigation_services.h"

#include <QRegularExpression>
#include <QStringList>

#include "core/analytics/analytics_service.h"
#include "core/deployment_settings.h"
#include "core/guarded_scope.h"
#include "core/logs/app_log.h"
#include "core/wiring/unconnected.h"

namespace mirrow::app {
namespace {

// The service's own domains come from the deployment; a host matches a domain or any of its subdomains.
bool deploymentServiceHost(const QString &host)
{
    if (host.isEmpty())
        return false;
    const QString lowered = host.toLower();
    const QStringList domains = DeploymentSettings::value(QStringLiteral("links/serviceDomains")).toStringList();
    for (QString domain : domains) {
        domain = domain.trimmed().toLower();
        // The leading dot keeps matches on label borders: for "example.org", "cdn.example.org"
        // matches but "myexample.org" does not. Blank entries are skipped, since they would
        // otherwise match any host ending in a dot.
        if (!domain.isEmpty() && (lowered == domain || lowered.endsWith(QLatin1Char('.') + domain)))
            return true;
    }
    return false;
}

}  // namespace

QString fillGivenPlaceholders(const QString &text, const QVariantMap &placeholders)
{
    // Both brace runs are greedy and the middle is lazy, so "{{{a}}}" matches whole and its name
    // is "{a}".
    static const QRegularExpression kPlaceholder(QStringLiteral("\\{{2,}.*?\\}{2,}"));
    QString out;
    qsizetype last = 0;
    auto it = kPlaceholder.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        out += text.mid(last, match.capturedStart() - last);
        const QString whole = match.captured();
        const QString name = whole.mid(2, whole.size() - 4);
        // Tests for the key, not its text: a key with an empty value erases the placeholder.
        // Inserted values are not scanned again.
        out += placeholders.contains(name) ? placeholders.value(name).toString() : whole;
        last = match.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

NavigationServices NavigationServices::defaults()
{
    NavigationServices services;
    leaveUnconnected(services.isSignedIn, "isSignedIn");
    leaveUnconnected(services.signOut, "signOut");
    leaveUnconnected(services.confirmAccountDeletion, "confirmAccountDeletion");
    leaveUnconnected(services.runNetworkRepair, "runNetworkRepair");
    // Until the composition root hands the panel over, the menus show its entry disabled.
    services.backupDomainPanel = nullptr;
    leaveUnconnected(services.contactLink, "contactLink");
    leaveUnconnected(services.configValue, "configValue");
    leaveUnconnected(services.nodeRegionMasking, "nodeRegionMasking");
    services.anonymousStartPage = [] { return QStringLiteral("login"); };
    services.isVersionOutside = [](const QString &, const QString &) { return false; };
    services.fillPlaceholders = fillGivenPlaceholders;
    leaveUnconnected(services.sessionPlaceholders, "sessionPlaceholders");
    services.logEvent = [](const QString &name, const QVariantMap &parameters) {
        detach(logAnalyticsEvent(name, parameters));
    };
    services.isServiceHost = deploymentServiceHost;
    services.linkNotOpened = [](const QString &) { debugLog(QStringLiteral("an outside link did not open")); };
    return services;
}

NavigationServices &navigationServices()
{
    // Allocated once and not deleted, so the callbacks stay usable while other statics are
    // destroyed at exit.
    static NavigationServices *services = new NavigationServices(NavigationServices::defaults());
    return *services;
}

}  // namespace mirrow::app
