#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "config/identity_switch.h"

class QLineEdit;
class QTimer;
class QVBoxLayout;

namespace mirrow::app {

class AsyncButton;
class ProgressController;
class VpnController;

// The administrators' section of the about page: what identifies this installation, each fact with a copy
// button; the form that points the app at another API host or app id; the API host machinery at work (the
// status table, the known and built-in host lists, the public pages) with a test per host; and the test of a
// public page's hidden host list. While a host test runs the panel redraws every 3 s, and only then.
class DiagnosticsPanel : public QWidget {
    Q_OBJECT
public:
    // The refresh period while a host test runs.
    static constexpr int kStatusRefreshMs = 3000;

    // `identitySwitch` is what the override form's switch of app id reloads beyond the panel's view tree.
    DiagnosticsPanel(std::shared_ptr<VpnController> vpn, IdentitySwitchDependencies identitySwitch,
                     QWidget *parent = nullptr);
    ~DiagnosticsPanel() override;

    // Draws the facts and host lists again from their sources.
    void redraw();

    void testListedHost(const QString &host);
    // The needle test of `address`, else of the needle field's text.
    void runNeedleTest(const std::optional<QString> &address = std::nullopt);
    // The apply button's action.
    void applyHostOverride();

    void beginPanelAction(ProgressController *animation = nullptr);
    void endPanelAction(ProgressController *animation = nullptr);
    void startStatusRefresh();
    bool statusRefreshRunning() const;
    bool actionRunning() const { return m_actionRunning; }
    const QSet<QString> &urlsUnderTest() const { return m_urlsUnderTest; }

    QLineEdit *hostField() const { return m_hostField; }
    QLineEdit *appIdField() const { return m_appIdField; }
    QLineEdit *needleField() const { return m_needleField; }
    AsyncButton *applyButton() const { return m_applyButton; }
    AsyncButton *needleButton() const { return m_needleButton; }
    ProgressController *needleButtonAnimation() const { return m_needleAnimation; }

    // The failure dialog of the override form: the translated message, or a paragraph per failure.
    void showOverrideFailure(const QString &message, const QList<QJsonObject> &failures);

private:
    friend class PanelOverrideForm;
    QWidget *buildForm();
    QWidget *buildNeedleForm();
    // The forms are built once, so that what was typed survives a redraw; their texts follow the language.
    template <typename Widget>
    Widget *translated(Widget *widget, const char *key, const char *fallback = nullptr)
    {
        m_formTexts.append({widget, key, fallback});
        return widget;
    }
    void retranslate();
    void drawFacts();
    void drawHostLists();
    void showErrorDialog(const QString &title, const QString &message);
    bool shown() const;

    std::shared_ptr<VpnController> m_vpn;
    IdentitySwitchDependencies m_identitySwitch;
    std::optional<QString> m_tunnelVersion;
    bool m_tunnelVersionDone = false;
    ProgressController *m_applyAnimation = nullptr;
    ProgressController *m_needleAnimation = nullptr;
    QLineEdit *m_hostField = nullptr;
    QLineEdit *m_appIdField = nullptr;
    QLineEdit *m_needleField = nullptr;
    AsyncButton *m_applyButton = nullptr;
    AsyncButton *m_needleButton = nullptr;
    QVBoxLayout *m_facts = nullptr;
    QVBoxLayout *m_hostLists = nullptr;
    QTimer *m_statusRefresh = nullptr;
    bool m_actionRunning = false;
    QSet<QString> m_urlsUnderTest;
    std::shared_ptr<OverrideForm> m_form;
    struct FormText {
        QPointer<QWidget> widget;
        const char *key;
        const char *fallback;
    };
    QList<FormText> m_formTexts;
};

}  // namespace mirrow::app
