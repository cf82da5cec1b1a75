/*
 * Carries out changes of the session and passes on what follows from them. install() lets
 * SessionState swap the user first, then uses the returned Change to decide whether analytics, log
 * attributes, the helper and the record refreshes are involved. A new kind, whether from install()
 * or setFlag(), goes through announceUserKind(). Analytics calls are detached, so no method here
 * waits for them.
 */
#include "session_changes.h"

#include "account_records.h"
#include "api/access/access_model.h"
#include "api/api_client.h"
#include "core/analytics/analytics_service.h"
#include "core/guarded_scope.h"
#include "core/logs/log_shipping_agent.h"
#include "core/service_locator.h"
#include "session_dependencies.h"

namespace mirrow::app {

SessionChanges::SessionChanges(SessionChangeParts parts) : m_parts(std::move(parts)) {}

void SessionChanges::install(std::optional<User> next)
{
    // Comes first because everything below reads the new user from the session. The access model
    // is passed as null when none is connected or it has been destroyed.
    const SessionState::Change change = m_parts.session.install(std::move(next), m_accesses.data());
    if (change.kindOnLookup)
        announceUserKind(*change.kindOnLookup);

    std::shared_ptr<AnalyticsService> tracker = analytics();
    // Without a tracker the map is empty, so both contains() checks below fail and the id and kind
    // are published on each install, even when unchanged.
    const QVariantMap properties = tracker ? tracker->userProperties() : QVariantMap();
    const std::optional<User> &user = m_parts.session.user();
    const std::optional<QString> uid = user ? user->uid : std::nullopt;
    if (change.uidChanged || !properties.contains(QStringLiteral("uid"))) {
        detach(setAnalyticsUserId(uid));
        // With no user, both attributes are still passed, as invalid QVariants, so the merge gets
        // an entry for each key instead of none.
        const std::optional<QString> name = user ? user->name : std::nullopt;
        mergeLogAttributes({{QStringLiteral("name"), name ? QVariant(*name) : QVariant()},
                            {QStringLiteral("uid"), uid ? QVariant(*uid) : QVariant()}});
    }
    if (change.kindAfter != change.kindBefore || !properties.contains(QStringLiteral("user_type")))
        announceUserKind(change.kindAfter);

    // The privileged helper takes a new session at once while the tunnel is down.
    if (change.uidChanged && m_parts.handOver.helperMode() && !m_parts.tunnel.isUp())
        m_parts.handOver.pushToken();
    if (user && (change.accessLookedUp || change.uidChanged))
        m_parts.newUser.refreshes.refreshCheckInStatus(m_parts.newUser.model);
    if (change.uidChanged) {
        // The clearing comes before the refresh because it also forgets the fetch mark of
        // "in_app_message"; afterwards it could undo what the refresh had just recorded. Unlike
        // the check-in status, this refresh is requested even when there is no user.
        clearPerUserState();
        m_parts.newUser.refreshes.refreshInAppMessages(m_parts.newUser.model);
    }
}

void SessionChanges::setFlag(SessionState::Flag flag, bool value)
{
    if (m_parts.session.setFlag(flag, value))
        announceUserKind(m_parts.session.userKind());
}

void SessionChanges::setAgentInfo(std::optional<AgentInfo> info)
{
    const std::optional<User> &user = m_parts.session.user();
    m_parts.records.setAgentInfo(std::move(info), user ? user->email : std::nullopt);
    // Read back from the records, since `info` has been moved from by now.
    const std::optional<AgentInfo> &installed = m_parts.records.agentInfo();
    detach(addAnalyticsDefaults(
        {{QStringLiteral("agent_status"), installed ? QVariant(installed->status) : QVariant()}}));
}

void SessionChanges::clearPerUserState()
{
    m_parts.records.clear();
    // The analytics default of the agent status goes with the record.
    setAgentInfo(std::nullopt);
    // Without an API client the records are still cleared; only the fetch marks are skipped.
    if (!m_parts.api)
        return;
    MarkFetchedOptions forget;
    forget.forgetEverywhere = true;
    for (const QString &section : AccountRecords::sections())
        m_parts.api->markFetched(section, forget);
    // Set after the loop so that the suffix applies to "user_status" alone; forgetEverywhere stays
    // on from above.
    forget.suffix = QStringLiteral("_device");
    m_parts.api->markFetched(QStringLiteral("user_status"), forget);
}

void SessionChanges::setAccessModel(AccessModel *accesses) { m_accesses = accesses; }

void SessionChanges::resetAccessModel()
{
    if (m_accesses)
        m_accesses->reset();
}

void SessionChanges::announceUserKind(const QString &kind)
{
    // The node list's mark is dropped before the followers hear of the new kind, so one that
    // reacts at once no longer finds the old mark.
    if (m_parts.api) {
        MarkFetchedOptions forget;
        forget.forgetEverywhere = true;
        m_parts.api->markFetched(QStringLiteral("node_list"), forget);
    }
    m_parts.followers.userKindChanged();
    detach(setAnalyticsUserProperty(QStringLiteral("user_type"), kind));
    mergeLogAttributes({{QStringLiteral("user_type"), kind}});
}

std::shared_ptr<AnalyticsService> SessionChanges::analytics() const
{
    // Looked up again on each call until the service is ready, then kept; the shared pointer holds
    // it alive from there on.
    if (!m_analytics) {
        auto &locator = ServiceLocator::instance();
        if (locator.isReady<AnalyticsService>())
            m_analytics = locator.get<AnalyticsService>();
    }
    return m_analytics;
}

}  // namespace mirrow::app
