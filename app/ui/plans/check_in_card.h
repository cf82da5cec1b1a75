#pragma once

#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>

#include <qcoro/qcorotask.h>

#include "user_card.h"

class QJsonObject;
class QLabel;
class QPushButton;

namespace mirrow::app {

class IconView;
class UserModel;

// What the check-in card reaches beyond the account store; the composition root fills it.
struct CheckInServices {
    // The server-defined ad of a region, shown without waiting for it.
    std::function<void(const QString &region)> showRegionAd;
    // Fetches the remote configuration now (unless a fetch runs); never fails.
    std::function<QCoro::Task<>()> refreshConfig;
};

// The home screen's daily check-in button: the count against the limit once known, its look after a first
// check-in, and a press that checks the signed-in user in and reports the outcome in a dialog.
class CheckInCard : public UserCard {
    Q_OBJECT
public:
    // Without `users` the card follows the account store of the view tree it is put into.
    explicit CheckInCard(CheckInServices services, UserModel *users = nullptr, QWidget *parent = nullptr);

    QPushButton *button() const { return m_button; }
    // The count against the limit; empty until both are known.
    QString statusText() const;
    // The look after a check-in this period.
    bool checkedInLook() const;
    bool busy() const { return m_busy; }

    // The press.
    void startCheckIn();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dependenciesChanged() override { rebuild(); }

private:
    QCoro::Task<> runCheckIn();
    void onCheckedIn(const QJsonObject &reply);
    void onCheckInFailed(std::exception_ptr error);
    void showCheckInOff();
    void rebuild();
    int checkedInCount() const;
    int checkInLimit() const;

    CheckInServices m_services;
    QPushButton *m_button = nullptr;
    IconView *m_icon = nullptr;
    QLabel *m_label = nullptr;
    QLabel *m_status = nullptr;
    bool m_busy = false;
};

}  // namespace mirrow::app
