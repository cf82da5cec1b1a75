#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "api/session/per_user_records.h"
#include "store/plan.h"

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTabBar;
class QVBoxLayout;

namespace mirrow::app {

class AgentCard;
class PageFrame;
class RegionAdRequests;
class StoreModel;
class TourRequests;
class UserModel;

struct ReferralPageArgs {
    // The section brought into view once the page shows: "referral", "redeem", "withdraw", "rules", "agent".
    std::optional<QString> scrollTo;
};

// The points page (route "share"): the user's referral code with its QR code, the balance with the redeem
// and withdraw tabs, the programme's rules, the way to the history and the agent card, in one scrolling
// column. Guests see it too, with a balance of 0; every point action asks them for an account first.
//
// The page fetches its server data (point plans, agent record, withdrawal options) once per account: when
// it opens, and again with no age allowed when another account signs in while it shows; a fetch that is
// still running defers the reload to the next notification.
class ReferralPage : public QWidget {
    Q_OBJECT
public:
    // The rules card's tab that holds the agent's rules.
    static constexpr int kAgentRulesTab = 1;
    // The points card's tab that holds the withdrawal.
    static constexpr int kWithdrawTab = 1;

    // `tours` shows its tour whenever the page looks at the account again; `regionAds`: where a point action
    // asks for its region's ad.
    ReferralPage(TourRequests &tours, RegionAdRequests &regionAds, ReferralPageArgs args = {},
                 QWidget *parent = nullptr);
    ~ReferralPage() override;

    // Switches the points tab a section lives on and scrolls its card into view; "agent" also lights the
    // agent card for a moment. Any other name moves nothing.
    void scrollToSection(const QString &section);

    // The guarded point action: the region's ad, an account, the check (whose code shows its dialog: the
    // action's own `refused`, else showPointActionError), then the confirmation, and only then the action.
    using PointCheck = std::function<std::optional<QString>()>;
    void runPointAction(const QString &region, const QStringList &titleKeys, const QString &content,
                        std::function<void()> action, PointCheck check,
                        std::function<void(const QString &code)> refused = {});
    // The dialog of a refused point action, with the way on to mend it where there is one.
    void showPointActionError(const QString &code);
    // A redemption refused for too few points says so of the redemption, whether the page or the service
    // found it; any other code is showPointActionError's.
    void showRedeemRefusal(const QString &code);

    // The redeem tab's buttons ("plan" or "store_credit"), the withdraw tab's submit and the agent card's button.
    void confirmRedeem(const QString &kind);
    void startWithdrawal();
    void pressAgentButton();
    // Picks the first offered withdrawal option when the chosen one is no longer offered.
    void checkWithdrawalSelection();

    bool withdrawEnabled() const { return m_withdrawEnabled; }
    bool busy() const { return m_busy; }
    bool agentCardLit() const { return m_agentCardLit; }
    std::chrono::milliseconds reloadMaxAge() const { return m_reloadMaxAge; }
    const std::optional<Plan> &selectedPlan() const { return m_selectedPlan; }
    const std::optional<WithdrawalOption> &selectedWithdrawalOption() const { return m_selectedOption; }
    QTabBar *pointsTabs() const { return m_pointsTabs; }
    QTabBar *rulesTabs() const { return m_rulesTabs; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The card of a section name; null for a name that is none.
    QWidget *sectionCard(const QString &section) const;
    QComboBox *planSelector() const { return m_planSelector; }
    QComboBox *optionSelector() const { return m_optionSelector; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void attachStores();
    void lookAtAccount();
    void chooseAgentRulesTab();
    void scheduleRebuild();
    void rebuild();
    void buildReferralCard();
    void buildPointsContent();
    void buildRedeemTab(QVBoxLayout *column);
    void buildWithdrawTab(QVBoxLayout *column);
    void buildRulesContent();
    void buildAgentCard();
    void lightAgentCard();
    QPushButton *pageButton(const QString &key, const char *name, bool fullWidthWhenNarrow);
    QCoro::Task<> redeemSelectedPlan(QString pid, QString kind);
    QCoro::Task<> withdrawSelectedOption(QString optionId);
    QCoro::Task<> applyAsAgent();
    void openAgentPage();
    QString referralLink() const;

    TourRequests &m_tours;
    RegionAdRequests &m_regionAds;
    ReferralPageArgs m_args;
    const bool m_withdrawEnabled;
    QPointer<UserModel> m_users;
    QPointer<StoreModel> m_store;

    PageFrame *m_frame = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_referralCard = nullptr;
    QVBoxLayout *m_referralColumn = nullptr;
    QWidget *m_pointsCard = nullptr;
    QLabel *m_balanceLabel = nullptr;
    QLabel *m_balanceValue = nullptr;
    QTabBar *m_pointsTabs = nullptr;
    QVBoxLayout *m_pointsColumn = nullptr;
    QWidget *m_rulesCard = nullptr;
    QTabBar *m_rulesTabs = nullptr;
    QVBoxLayout *m_rulesColumn = nullptr;
    QLabel *m_header = nullptr;
    QPushButton *m_historyButton = nullptr;
    AgentCard *m_agentCard = nullptr;
    QComboBox *m_planSelector = nullptr;
    QComboBox *m_optionSelector = nullptr;

    int m_pointsTabIndex = 0;
    int m_rulesTabIndex = 0;
    // "0" before the first look; none while nobody is signed in.
    std::optional<QString> m_currentUid = QStringLiteral("0");
    bool m_signedIn = false;
    qint64 m_pointBalance = 0;
    bool m_needsReload = false;
    std::chrono::milliseconds m_reloadMaxAge;
    bool m_agentRulesChecked = false;
    bool m_agentCardLit = false;
    bool m_busy = false;
    bool m_rebuildPending = false;
    bool m_scrolledOnce = false;
    std::optional<Plan> m_selectedPlan;
    std::optional<WithdrawalOption> m_selectedOption;
};

}  // namespace mirrow::app
