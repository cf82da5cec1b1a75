#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

#include "card_looks.h"
#include "plans_dependencies.h"

class QLabel;
class QProgressBar;
class QRadioButton;
class QVBoxLayout;

namespace mirrow::app {

class AccessModel;
class TourRequests;
class UserModel;
struct Access;

// The user's plan accesses: the enabled ones (the one in use marked, the others switchable after a
// confirmation) and the disabled ones in red. The accesses and the device count are fetched when a
// signed-in user first sees it, and again after a guest signs in.
class MyPlansSection : public QWidget {
    Q_OBJECT
public:
    // `heading` puts the section's own title over it (the skin whose plans are no framed page).
    MyPlansSection(PlansDependencies dependencies, bool heading, CardClock clock = systemCardClock(),
                   QWidget *parent = nullptr);

    void attach(UserModel *users, AccessModel *accesses);

    // The radio of an order's row; null when no row shows it.
    QRadioButton *radioOf(const QString &orderId) const;
    // The order the radios mark: the pending one while a switch runs, else the one in use.
    QString selectedOrder() const;
    bool switching() const { return m_switching; }
    int boundDevices() const { return m_boundDevices; }

private:
    void dependenciesChanged();
    void rebuild();
    QWidget *planRow(const Access &access, bool enabled);
    void confirmSwitch(const Access &chosen);
    QCoro::Task<> runSwitch();
    void endSwitch();

    PlansDependencies m_deps;
    QPointer<UserModel> m_users;
    QPointer<AccessModel> m_accesses;
    CardClock m_clock;
    bool m_heading = false;
    QVBoxLayout *m_rows = nullptr;
    QProgressBar *m_loading = nullptr;
    QWidget *m_loadingGap = nullptr;
    bool m_refreshDue = false;
    bool m_wasSignedIn = false;
    bool m_switching = false;
    std::optional<QString> m_pendingPlan;
    std::optional<QString> m_currentPlan;
    int m_boundDevices = 0;
};

// The route "myPlans": under the skin whose plans are a framed page, the section in a page frame titled
// "my_plan"; else the section with its heading alone, as that skin shows it.
class MyPlansPage : public QWidget {
    Q_OBJECT
public:
    MyPlansPage(TourRequests &tours, PlansDependencies dependencies, QWidget *parent = nullptr);
    MyPlansSection *section() const { return m_section; }

private:
    MyPlansSection *m_section = nullptr;
};

}  // namespace mirrow::app
