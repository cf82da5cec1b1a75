#pragma once

#include <QWidget>

class QVBoxLayout;

namespace mirrow::app {

class PageFrame;
class SideMenuRow;

// The side menu (route "menu") on the kit's page frame: the brand picture as title, a close control, the
// groups of the configured side menu in a scroll view with hints, and at the bottom one row that signs in
// or out. Rebuilt when the account store or the language changes.
class MenuPage : public QWidget {
    Q_OBJECT
public:
    explicit MenuPage(QWidget *parent = nullptr);
    // "login" or "logout".
    QString bottomAction() const;
    PageFrame *frame() const { return m_frame; }

private:
    void rebuild();

    PageFrame *m_frame = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QVBoxLayout *m_bottom = nullptr;
    SideMenuRow *m_actionRow = nullptr;
};

// The help menu (route "helpMenu"): one card of rows per group of the configured help menu.
class HelpMenuPage : public QWidget {
    Q_OBJECT
public:
    explicit HelpMenuPage(QWidget *parent = nullptr);
    PageFrame *frame() const { return m_frame; }

private:
    void rebuild();

    PageFrame *m_frame = nullptr;
    QVBoxLayout *m_cards = nullptr;
};

// A menu title as the menus show it: the current language's own entry, else the text itself, then the
// placeholders filled (no other language is tried).
QString menuTitleText(const QString &title);

}  // namespace mirrow::app
