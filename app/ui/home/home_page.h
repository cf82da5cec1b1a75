#pragma once

#include <QColor>
#include <QWidget>
#include <memory>
#include <optional>

#include "home_dependencies.h"
#include "ui/menus/menu_item.h"

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QToolButton;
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
    // The app bar's buttons are built once and changed in place: a button added to a shown bar shows only a
    // turn later, so a frame in between would lack it. The action buttons are built again only when the
    // toolbar menu (or the colour of its plain icons) changes.
    void buildLeading();
    void refreshLeading();
    void refreshActions();
    void buildActions(const QList<MenuItem> &items, const QColor &colour);
    void refreshUnreadBadge(int unread);
    void refreshConnectArea();

    // An app bar button's glyph: code point and colour.
    struct BarGlyph {
        char32_t icon = 0;
        QRgb colour = 0;
        bool operator==(const BarGlyph &) const = default;
    };
    static void setBarGlyph(QToolButton *button, BarGlyph glyph, BarGlyph &shown);

    std::shared_ptr<HomePageState> m_state;
    PageFrame *m_frame = nullptr;
    QWidget *m_leading = nullptr;
    QHBoxLayout *m_leadingLayout = nullptr;
    QWidget *m_actions = nullptr;
    QHBoxLayout *m_actionsLayout = nullptr;
    QToolButton *m_menuButton = nullptr;
    BarGlyph m_menuGlyph;
    QToolButton *m_loginButton = nullptr;
    BarGlyph m_loginGlyph;
    // The toolbar menu and plain icon colour the action buttons were built from.
    std::optional<QList<MenuItem>> m_actionItems;
    QColor m_actionColour;
    // The in-app messages button among the actions, and its unread count once one was shown.
    QToolButton *m_messagesButton = nullptr;
    QLabel *m_unreadBadge = nullptr;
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

}  // namespace mirrow::app
