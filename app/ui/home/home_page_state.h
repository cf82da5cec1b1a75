#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <typeindex>

#include <qcoro/qcorotask.h>

#include "home_dependencies.h"
#include "platform/connectivity.h"
#include "platform/in_app_purchase.h"
#include "ui/shell/dialogs/loading_overlay.h"
#include "vpn/verification.h"

#include <QWidget>

namespace mirrow::app {

class AnalyticsService;
class PreferencesStore;
class UserModel;
class VpnController;

// The state of one visit of the home screen: it keeps the screen in step with the tunnel and the account
// (the controller's listener, the connectivity and purchase subscriptions, the status and host-retry
// timers, the status word) and runs the connect handler, the guest flow and the notices. The page observes
// `changed` and draws; the state holds no widget but the page it shows dialogs over.
//
// Work that outlives a visit (a connect attempt, a dialog waiting for its answer) holds the state shared
// and checks `mounted()` after every wait; disposing stops every timer and subscription at once.
class HomePageState : public QObject, public std::enable_shared_from_this<HomePageState> {
    Q_OBJECT
public:
    // `page` is the view tree the stores are read from and the dialogs are shown over.
    HomePageState(QWidget *page, HomeDependencies dependencies);
    ~HomePageState() override;

    // --- Lifecycle ---
    void init();
    // After init and whenever the view tree's stores change (the user model notified).
    void dependenciesChanged();
    // A free user may not keep a "regular" node, nor anyone but a vip user a "vip" one: the selection is
    // dropped after the frame. Run whenever the user or the nodes store's selection changes, whichever of
    // the two is restored last.
    void dropNodeNotAllowed();
    // Runs once after the page's first frame: the notices, the channel-source check, the update check.
    void afterFirstFrame();
    void onAppLifecycleChange(Qt::ApplicationState state);
    void dispose();
    bool mounted() const { return !m_disposed && m_page; }
    QWidget *page() const { return m_page; }
    const HomeDependencies &dependencies() const { return m_deps; }

    // --- Reactions ---
    void onVpnChanged();
    void onConnectivityChanged(const QList<platform::ConnectionKind> &kinds);
    void updateStatusWord();
    void startStatusTimer();
    QString statusText() const;

    // --- Connect handler ---
    void onConnectTap();
    // One connect or disconnect attempt; never raises. `users` defaults to the view tree's model.
    QCoro::Task<> toggleConnection(QPointer<UserModel> users = nullptr);
    void showConnectionErrorDialog();

    // --- Guest mode ---
    QCoro::Task<> startGuestFlow(bool fromConnectButton = false);
    void showGuestStatusDialog();
    QCoro::Task<> runGuestSignIn(bool fromConnectButton);
    void onGuestSignInFailed(std::exception_ptr error);
    QCoro::Task<> onGuestSignInSucceeded(bool fromConnectButton);
    void pickFreeRegionAfterGuest();
    QCoro::Task<> pickFreeRegionAfterGuestTask();

    // --- Notices and popups ---
    QCoro::Task<> showHomePopup();
    void showExpiryNotice();
    void showVpnAccessErrorDialog();

    // --- Fields the page reads ---
    bool busy() const { return m_busy; }
    const QString &statusWord() const { return m_statusWord; }
    bool shownTunneled() const { return m_shownTunneled; }
    Verification shownConnected() const { return m_shownConnected; }
    bool shownGlobal() const { return m_shownGlobal; }
    // A tunnel the probe could not verify is switched off rather than kept up with a warning.
    bool unverifiedDisconnects() const;
    const std::optional<QString> &connectionPicture() const { return m_connectionPicture; }
    bool connectionPicturePending() const { return m_picturePending; }
    bool statusTimerActive() const { return m_statusTimer && m_statusTimer->isActive(); }
    bool hostRetryTimerActive() const { return m_hostRetryTimer && m_hostRetryTimer->isActive(); }
    bool networkSeen() const { return m_networkSeen; }
    bool noticeNotShowAgain() const { return m_noticeNotShowAgain; }
    int homeNoticePopupCount() const { return m_homeNoticePopupCount; }
    bool homePopupShowing() const { return m_homePopupShowing; }
    bool accessRecheckPending() const { return m_accessRecheckPending; }
    bool purchaseSubscribed() const { return m_purchaseSubscription.has_value(); }
    bool purchasePaused() const { return m_purchasePaused; }
    const QDateTime &lastAttemptEnd() const { return m_lastAttemptEnd; }
    const std::optional<LoadingOverlayController> &guestOverlay() const { return m_guestOverlay; }

    // The clock of the 100 ms guard (tests move it).
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }


signals:
    // A field the page shows changed: draw again.
    void changed();

private:
    void rebuild() { emit changed(); }
    QCoro::Task<> resolveConnectionPicture();
    void subscribePurchaseUpdates();
    void cancelPurchaseSubscription();
    QCoro::Task<> recheckAccessThenShowError();
    QCoro::Task<> handleResume();
    QCoro::Task<> runConnect(QPointer<UserModel> users);
    // Runs `step` after `delay` unless the screen is disposed first.
    void later(std::chrono::milliseconds delay, std::function<void()> step);
    UserModel *users() const;
    std::shared_ptr<AnalyticsService> analytics() const;

    QPointer<QWidget> m_page;
    HomeDependencies m_deps;
    // Owns the one-shot steps; deleted at disposal so none of them fires afterwards.
    QObject *m_steps;
    bool m_disposed = false;

    std::optional<int> m_purchaseSubscription;
    bool m_purchasePaused = false;
    std::shared_ptr<PreferencesStore> m_preferences;
    std::shared_ptr<VpnController> m_vpn;
    bool m_busy = false;
    std::optional<LoadingOverlayController> m_guestOverlay;
    bool m_shownTunneled = false;
    Verification m_shownConnected = Verification::Pending;
    bool m_shownGlobal = true;
    QString m_statusWord;
    QPointer<QTimer> m_statusTimer;
    QPointer<QTimer> m_hostRetryTimer;
    std::optional<int> m_connectivitySubscription;
    bool m_networkSeen = false;
    bool m_noticeNotShowAgain = false;
    bool m_accessRecheckPending = false;
    int m_homeNoticePopupCount = 0;
    // The notice the user closed on this home screen: the window shown again (from the tray, by a later
    // launch) counts as a resume, and must not bring back what was just read; a new text still shows.
    QString m_noticeClosedHere;
    std::optional<QString> m_connectionPicture;
    bool m_picturePending = true;
    bool m_homePopupShowing = false;
    std::type_index m_skinType;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTimeUtc(); };
    QDateTime m_lastAttemptEnd;
    bool m_firstFrameRun = false;
};

// The session's remaining traffic: "0 B" without a session, "∞" for unlimited, else its size.
QString remainingDataText(const UserModel *users);

// Whether the last "access" answer is a refusal the home screen shows.
bool accessRefusalToShow(const std::optional<QString> &code);

}  // namespace mirrow::app
