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

    // Builds again from the stores (done on every change of them, the locale and the focus).
    void rebuild();

signals:
    // The node picker was asked for, with the node type it opens on.
    void nodesOpened(const QString &type);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Parts;
    void startAutoPick();
    void dropStaleSignupSelection();
    void onPressed();

    RegionChooserModels m_models;
    AutoPick m_autoPick = AutoPick::None;
    // Country codes whose flag picture failed to load here; they show the install source's flag.
    QSet<QString> m_failedFlags;
    bool m_dropScheduled = false;
    QPushButton *m_button = nullptr;
    Parts *m_parts = nullptr;
};

}  // namespace mirrow::app
