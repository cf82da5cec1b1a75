#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "ui/menus/menu_item.h"

class QHBoxLayout;

namespace mirrow::app {

// The tab to select for a location: the first entry whose route matches ("home" for "/" and "/home",
// any other R for "/R" and "/R/…"); `previous` when none does.
int tabIndexForLocation(const QStringList &routes, const QString &location, int previous);

// The bar along the bottom of the shell: one tab per entry (its picture or icon over its label), the
// selected one in the skin's accent and the others grey, with a soft shadow cast over the page above. With
// fewer than two entries it takes no room at all.
class BottomNavBar : public QWidget {
    Q_OBJECT
public:
    explicit BottomNavBar(QWidget *parent = nullptr);
    void setEntries(const QList<MenuItem> &entries, int index);
    int selectedIndex() const { return m_selected; }
    int count() const { return m_entries.size(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<MenuItem> m_entries;
    int m_selected = 0;
    QHBoxLayout *m_layout = nullptr;
    // What the tabs there are show: the selection, the accent, and each tab's route, title and picture.
    QStringList m_look;
    bool m_built = false;
};

// Every page but "/init" lives in this shell: the nested navigator, and in a skin with a bottom
// navigation the bar of the configured menu, whose selection follows the location.
class NavigationShell : public QWidget {
    Q_OBJECT
public:
    explicit NavigationShell(QWidget *nestedNavigator, QWidget *parent = nullptr);
    int tabIndex() const { return m_tabIndex; }
    BottomNavBar *bar() const { return m_bar; }

protected:
    // The shell stands in the view tree by then at the latest: its bar's first frame shows the router's page.
    void showEvent(QShowEvent *event) override;

private:
    void rebuildBar();
    // Listens to the router and the account store of the view tree, once.
    void attachToTree();

    bool m_attached = false;
    QWidget *m_child = nullptr;
    BottomNavBar *m_bar = nullptr;
    // The third entry, home in the built-in list.
    int m_tabIndex = 2;
};

}  // namespace mirrow::app
