#pragma once

#include <QWidget>

class QVBoxLayout;

namespace mirrow::app {

// The side menu (route "menu"): the groups of the configured side menu, and at the bottom one row that
// signs in or out. Rebuilt when the account store or the language changes.
class MenuPage : public QWidget {
    Q_OBJECT
public:
    explicit MenuPage(QWidget *parent = nullptr);
    // "login" or "logout".
    QString bottomAction() const;

private:
    void rebuild();

    QVBoxLayout *m_rows = nullptr;
    QWidget *m_actionRow = nullptr;
};

// The help menu (route "helpMenu"): one card of rows per group of the configured help menu.
class HelpMenuPage : public QWidget {
    Q_OBJECT
public:
    explicit HelpMenuPage(QWidget *parent = nullptr);

private:
    void rebuild();

    QVBoxLayout *m_cards = nullptr;
};

// A menu title as the menus show it: the current language's own entry, else the text itself, then the
// placeholders filled (no other language is tried).
QString menuTitleText(const QString &title);

}  // namespace mirrow::app
