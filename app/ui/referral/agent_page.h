#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/router/route_callbacks.h"

class QBoxLayout;
class QLineEdit;
class QPushButton;

namespace mirrow::app {

class PageFrame;
class UserModel;

// The agent page (route "agentPage"): the programme's description, the agent's USDT wallet address and
// contact e-mail with their save, and the ways on to the share poster and to withdrawals. `onBack` is the
// referral page's scroll, which the withdraw button hands "withdraw" to before closing this page.
class AgentPage : public QWidget {
    Q_OBJECT
public:
    explicit AgentPage(std::optional<TextCallback> onBack = std::nullopt, QWidget *parent = nullptr);

    QLineEdit *walletField() const { return m_wallet; }
    QLineEdit *emailField() const { return m_email; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *shareButton() const { return m_share; }
    // Null when the programme offers no withdrawals.
    QPushButton *withdrawButton() const { return m_withdraw; }
    bool busy() const { return m_busy; }
    // Whether the share and withdraw buttons stand side by side.
    bool actionsSideBySide() const;

    // Sends both fields as typed; a second press while one runs does nothing.
    void saveAgentInfo();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void attachStores();
    void fillFields();
    // A late agent record fills only the fields the user has not typed in.
    void fillUntouched(const QString &wallet, const QString &email);
    void arrangeActions();
    void withdraw();
    QCoro::Task<> runSave();

    std::optional<TextCallback> m_onBack;
    const bool m_withdrawEnabled;
    QPointer<UserModel> m_users;
    PageFrame *m_frame = nullptr;
    QWidget *m_content = nullptr;
    QLineEdit *m_wallet = nullptr;
    QLineEdit *m_email = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_share = nullptr;
    QPushButton *m_withdraw = nullptr;
    QBoxLayout *m_actions = nullptr;
    bool m_busy = false;
    bool m_loaded = false;
    bool m_walletTouched = false;
    bool m_emailTouched = false;
};

}  // namespace mirrow::app
