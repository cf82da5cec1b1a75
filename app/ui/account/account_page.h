#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "ui/plans/plans_dependencies.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace mirrow::app {

class AccountSummaryCard;
class MyPlansSection;
class PageFrame;
class TourRequests;
class UserModel;

// The signed-in user's account overview (route "account"): the greeting, the way to the account management
// page, the user-type badge, the summary card, the plans and, where the service allows it, the account's
// deletion. A guest is asked to sign in, unless the account was just deleted here.
class AccountPage : public QWidget {
    Q_OBJECT
public:
    // `tours` shows its tour to a signed-in user; `plans`: what its plans list takes.
    AccountPage(TourRequests &tours, PlansDependencies plans, QWidget *parent = nullptr);

    PageFrame *frame() const { return m_frame; }
    // "free" without a user or a type.
    const QString &userType() const { return m_userType; }
    const QString &userName() const { return m_userName; }
    QPushButton *deleteButton() const { return m_delete; }
    AccountSummaryCard *summaryCard() const { return m_summary; }
    MyPlansSection *plans() const { return m_plans; }
    bool accountDeleted() const { return m_accountDeleted; }

private:
    void attachStores();
    void dependenciesChanged();
    void paintHeader();

    TourRequests &m_tours;
    QPointer<UserModel> m_users;
    PageFrame *m_frame = nullptr;
    QLabel *m_greeting = nullptr;
    QPushButton *m_edit = nullptr;
    QWidget *m_badgeHolder = nullptr;
    QLabel *m_badgeLabel = nullptr;
    AccountSummaryCard *m_summary = nullptr;
    MyPlansSection *m_plans = nullptr;
    QPushButton *m_delete = nullptr;
    bool m_deletionEnabled = false;
    bool m_accountDeleted = false;
    QString m_userType = QStringLiteral("free");
    QString m_userName;
    QString m_shownBadge;
    QHash<QString, std::optional<QString>> m_badgePaths;
};

}  // namespace mirrow::app
