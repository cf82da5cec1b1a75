#pragma once

#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "per_user_records.h"
#include "session_state.h"
#include "user.h"

namespace mirrow::app {

class AccessModel;
class AccountRecords;
class AnalyticsService;
class ApiClient;
class SessionFollowers;
class SessionHandOver;
class TunnelSwitchOff;
class UserModel;
class UserRecordRefreshes;

// The refreshes a new user's records start with, and the model they fill: they are features over the whole
// model, so the changes hand the model on to them and never call it.
struct NewUserRecords {
    UserRecordRefreshes &refreshes;
    UserModel &model;
};

// What the changes of a session tell beyond the model's listeners, and the state they change.
struct SessionChangeParts {
    SessionState &session;
    AccountRecords &records;
    std::shared_ptr<ApiClient> api;
    SessionHandOver &handOver;
    TunnelSwitchOff &tunnel;
    SessionFollowers &followers;
    NewUserRecords newUser;
};

// Every change of the installed session and of its user's records goes through here: it installs the
// change and publishes what follows from it (the user id and kind to analytics, the logs and the menus, the
// session to the helper back-end, the new user's records fetched, the old user's forgotten). Nothing here
// tells the model's listeners; whoever makes the change does, when it says so.
class SessionChanges {
public:
    explicit SessionChanges(SessionChangeParts parts);

    // Installs the next session (or none), carrying over what SessionState carries over.
    void install(std::optional<User> next);
    // Sets a kind flag; a new user kind is announced.
    void setFlag(SessionState::Flag flag, bool value);
    // Installs the agent record, with the session's e-mail when the record has none.
    void setAgentInfo(std::optional<AgentInfo> info);
    // Forgets every record of the previous user and the fetch times of their sections.
    void clearPerUserState();

    // The accesses the session's current access is looked up in.
    void setAccessModel(AccessModel *accesses);
    // Empties the connected access model without notifying.
    void resetAccessModel();

private:
    // Publishes a new user kind: node list fetched again, menus, placements, analytics and log attributes.
    void announceUserKind(const QString &kind);
    std::shared_ptr<AnalyticsService> analytics() const;

    SessionChangeParts m_parts;
    QPointer<AccessModel> m_accesses;
    mutable std::shared_ptr<AnalyticsService> m_analytics;
};

}  // namespace mirrow::app
