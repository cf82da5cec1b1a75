#pragma once

#include <QFrame>
#include <QJsonObject>
#include <QList>
#include <QJsonArray>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>

class QComboBox;
class QScrollBar;
class QLineEdit;
class QVBoxLayout;

namespace mirrow::app {

class SiteLogos;
class VpnController;

// The domain rules of one split mode: the chosen rules, the add row with its match type, and the popular
// sites not chosen yet. Every change stores the whole rule map through `save`; the host gets the rules at
// the controller's next routing push.
class SplitRulesEditor : public QFrame {
    Q_OBJECT
public:
    SplitRulesEditor(std::shared_ptr<VpnController> controller, QString modeKey, std::function<void()> save,
                     SiteLogos &logos, QWidget *parent = nullptr);

    // The add button: the text field's text as a rule of the chosen match type, at the top of the list.
    void addSplitRule();
    void addPopularSite(const QString &name);
    void removeSplitRule(int index);
    // Shows the key's text under the add row for 3 s; the same key while it shows keeps its timer.
    void showRuleError(const QString &key);

    QLineEdit *field() const { return m_field; }
    QComboBox *matchTypeMenu() const { return m_matchTypes; }
    const QString &errorKey() const { return m_errorKey; }
    bool errorShown() const { return m_errorShown; }
    const QTimer &errorTimer() const { return m_errorTimer; }
    QJsonArray rules() const;

private:
    void fetchPopularSiteLogos();
    void rebuild();
    void addPendingRows(int generation, int count);
    void hideError();
    void storeRules(const QJsonArray &rules);
    QWidget *ruleRow(const QJsonObject &rule, bool loading, QWidget *action);
    QWidget *buildAddRow();
    void showDescription(const QJsonObject &rule);

    std::shared_ptr<VpnController> m_controller;
    SiteLogos &m_logos;
    QString m_modeKey;
    std::function<void()> m_save;
    QString m_matchType = QStringLiteral("contains");
    bool m_errorShown = false;
    QString m_errorKey;
    QTimer m_errorTimer;
    // By name, not by position: a rule added or removed while a logo is on its way moves the others.
    QSet<QString> m_loadingRules;
    QSet<QString> m_loadingSites;
    struct PendingRow {
        bool chosen;  // a chosen rule, else a popular site
        int index;
        QJsonObject entry;
    };
    QList<PendingRow> m_pendingRows;
    // A rebuild drops the rows an earlier build still had to add.
    int m_generation = 0;
    // Where the page around the editor was scrolled when a rebuild began: the rows go and come back, and
    // the page returns there once the last of them is in, rather than where the shrunk list left it.
    QPointer<QScrollBar> m_pageScroll;
    int m_keptScroll = -1;
    QVBoxLayout *m_column = nullptr;
    QVBoxLayout *m_ruleRows = nullptr;
    QVBoxLayout *m_siteRows = nullptr;
    QLineEdit *m_field = nullptr;
    QComboBox *m_matchTypes = nullptr;
};

// The rules block of the routing mode page: the collapsible header with the mode's name and, for a domain
// mode, its editor. Its save stores the rules; while the tunnel is up the controller has the notice shown.
class RoutingRulesSection : public QFrame {
    Q_OBJECT
public:
    RoutingRulesSection(std::shared_ptr<VpnController> controller, const QString &modeKey, bool modesListShown,
                        std::function<void()> toggle, SiteLogos &logos, QWidget *parent = nullptr);

    SplitRulesEditor *editor() const { return m_editor; }

private:
    SplitRulesEditor *m_editor = nullptr;
};

}  // namespace mirrow::app
