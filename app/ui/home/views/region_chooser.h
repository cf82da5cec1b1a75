#pragma once

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;

namespace mirrow::app {

class AccessModel;
class NodesStore;
class UserModel;
class RegionLeadingCircle;
class RegionTrailingCircle;

// The stores the chooser shows and listens to.
struct RegionChooserModels {
    NodesStore *nodes = nullptr;
    UserModel *users = nullptr;
    AccessModel *accesses = nullptr;
};

// What the automatic pick of a first node did: not started (or given up, so a later rebuild may try again),
// running, or done.
enum class AutoPick { None, Running, Done };

// The button under the status line of the home screen: the chosen region's flag, name and tier, or a prompt
// when nothing is chosen; pressing it opens the node picker. For a new account with an enabled access and no
// selection it picks a first node once, with a silent region test of the free tier. It drops a sign-up-tier
// selection the account may no longer use.
class RegionChooser : public QWidget {
    Q_OBJECT
public:
    // Width of the chooser column and least width of the button's content.
    static constexpr int kColumnWidthPx = 230;
    static constexpr int kMinContentWidthPx = 200;

    explicit RegionChooser(RegionChooserModels models, QWidget *parent = nullptr);
    // The stores of the root view that holds `context`.
    static RegionChooser *forContext(QWidget *context, QWidget *parent = nullptr);
    ~RegionChooser() override;

    AutoPick autoPick() const { return m_autoPick; }
    QPushButton *button() const { return m_button; }
    RegionLeadingCircle *leading() const { return m_leading; }
    RegionTrailingCircle *trailing() const { return m_trailing; }
    // The prompt shown without a region; hidden once one is chosen.
    QLabel *prompt() const { return m_prompt; }
    QLabel *regionName() const { return m_name; }
    QLabel *tierLabel() const { return m_tier; }
    // The badge in front of the tier label: a picture, or the drawn badge while the picture is missing.
    QWidget *tierBadge() const { return m_badge; }
    // The admin's line of node details; hidden for everyone else.
    QLabel *adminLine() const { return m_admin; }

    // Builds again from the stores (done on every change of them, the locale and the focus).
    void rebuild();

signals:
    // The node picker was asked for, with the node type it opens on.
    void nodesOpened(const QString &type);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startAutoPick();
    void dropStaleSignupSelection();
    void showRegion(const QString &type, const QString &region, const QString &code, bool focused);
    void showNoRegion(bool focused);
    void showAdminLine();
    void showBadge(const QString &type);
    void onPressed();
    void flagFailed(const QString &code);

    RegionChooserModels m_models;
    AutoPick m_autoPick = AutoPick::None;
    // Country codes whose flag picture failed to load here; they show the install source's flag.
    QSet<QString> m_failedFlags;
    QSet<QString> m_flagWaits;
    bool m_dropScheduled = false;
    bool m_rebuilding = false;
    QPushButton *m_button = nullptr;
    RegionLeadingCircle *m_leading = nullptr;
    RegionTrailingCircle *m_trailing = nullptr;
    QLabel *m_prompt = nullptr;
    QLabel *m_name = nullptr;
    QWidget *m_tierRow = nullptr;
    QWidget *m_badge = nullptr;
    QString m_badgeType;
    QLabel *m_tier = nullptr;
    QLabel *m_admin = nullptr;
};

}  // namespace mirrow::app
