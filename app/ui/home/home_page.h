#pragma once

#include <QWidget>
#include <memory>

#include "home_dependencies.h"

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace mirrow::app {

class ConnectControl;
class HomeFooter;
class HomePageState;
class PageFrame;

// The screen of the route "home": the app bar with menu, sign-in and toolbar buttons, the skin's header,
// the unverified-tunnel warning, the connect button and its status line, the region chooser and the footer
// ad. It draws what its HomePageState holds and hands every tap to it.
class HomePage : public QWidget {
    Q_OBJECT
public:
    explicit HomePage(HomeDependencies dependencies, QWidget *parent = nullptr);
    ~HomePage() override;

    HomePageState &state() const { return *m_state; }
    PageFrame *frame() const { return m_frame; }
    HomeFooter *footer() const { return m_footer; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The stores are attached here at the latest, so the page's first frame shows all of it.
    void showEvent(QShowEvent *event) override;

private:
    // The layout's pieces (buildHomeScreen) and their refresh on every change of the state, the locale
    // or the account.
    QWidget *buildBody();
    void attachStores();
    void refresh();
    void refreshLeading();
    void refreshActions();
    void refreshConnectArea();

    std::shared_ptr<HomePageState> m_state;
    PageFrame *m_frame = nullptr;
    QWidget *m_leading = nullptr;
    QHBoxLayout *m_leadingLayout = nullptr;
    QWidget *m_actions = nullptr;
    QHBoxLayout *m_actionsLayout = nullptr;
    QWidget *m_warning = nullptr;
    QLabel *m_warningText = nullptr;
    ConnectControl *m_control = nullptr;
    QAbstractButton *m_connect = nullptr;
    QLabel *m_status = nullptr;
    QWidget *m_chooserSlot = nullptr;
    HomeFooter *m_footer = nullptr;
    bool m_firstFrame = false;
    bool m_storesAttached = false;
};

// The app bar's action buttons, one per toolbar menu item; the in-app messages item carries the unread
// count.
QList<QWidget *> homeToolbarActions(QWidget *context, int unreadMessages);

}  // namespace mirrow::app
