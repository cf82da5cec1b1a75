#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "diagnostics_panel.h"
#include "vpn/update/update_check.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace mirrow::app {

class VpnController;

// The page of the route "about": the logo, the version, what the app is for and the manual update check;
// for signed-in staff the diagnostic tools. The roles are read at every draw: the page draws again whenever
// the user or the language changes.
class AboutPage : public QWidget {
    Q_OBJECT
public:
    struct Services {
        // The tunnel's controller: the core version and the public-address facts; may be null.
        std::shared_ptr<VpnController> vpn;
        // The manual update check, not waited for.
        std::function<void()> checkForUpdate;
        // Logs an analytics event without waiting for it.
        std::function<void(const QString &name)> logEvent;
        // The staff tools of administrators and testers.
        std::function<QWidget *(QWidget *parent)> dnsSpeedTestPanel;
        std::function<QWidget *(QWidget *parent)> portCheckButton;
        // The app's own: the locator's controller, the real check with `update` and analytics.
        static Services standard(UpdateDependencies update);
    };

    // `identitySwitch` goes to the administrators' override form.
    AboutPage(Services services, IdentitySwitchDependencies identitySwitch, QWidget *parent = nullptr);

    QLabel *logo() const { return m_logo; }
    QPushButton *updateButton() const { return m_updateButton; }
    DiagnosticsPanel *diagnosticsPanel() const { return m_diagnostics; }
    QWidget *dnsSpeedTestPanel() const { return m_dnsPanel; }
    QWidget *portCheckButton() const { return m_portButton; }
    // The staff sections in the order shown, by object name.
    QStringList staffSections() const;

    // Draws the page again for the current user, language and configuration.
    void redraw();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void showLogo();

    Services m_services;
    IdentitySwitchDependencies m_identitySwitch;
    bool m_built = false;
    std::optional<QString> m_logoPath;
    QVBoxLayout *m_column = nullptr;
    QLabel *m_logo = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_intent = nullptr;
    QPushButton *m_updateButton = nullptr;
    QPointer<DiagnosticsPanel> m_diagnostics;
    QPointer<QWidget> m_dnsPanel;
    QPointer<QWidget> m_portButton;
};

}  // namespace mirrow::app
