#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "ui/menus/menu_item.h"

class QLabel;
class QVBoxLayout;

namespace mirrow::app {

class PageFrame;
class UserModel;

// The account hub of the bottom navigation (route "accountMenu"): the user-type badge and a greeting over
// the configured account menu, one card per group. Rebuilt when the account store or the language
// changes; opening it fetches the device list again when the one held is older than a minute.
class AccountMenuPage : public QWidget {
    Q_OBJECT
public:
    explicit AccountMenuPage(QWidget *parent = nullptr);

    PageFrame *frame() const { return m_frame; }
    // "free" without a user or a type.
    const QString &userType() const { return m_userType; }
    // Empty without a user; a phone number without its formatting.
    const QString &userName() const { return m_userName; }

private:
    void attachStores();
    void dependenciesChanged();
    // Builds again on the next turn: a tap on a row (signing out) changes what the page shows while that
    // row still handles its click; several changes in one turn build once.
    void scheduleRebuild();
    void rebuild();
    QWidget *buildHeader();
    QWidget *buildBadge();
    void addMenuGroups();

    QPointer<UserModel> m_users;
    PageFrame *m_frame = nullptr;
    QVBoxLayout *m_content = nullptr;
    bool m_deletionEnabled = false;
    QString m_userType = QStringLiteral("free");
    QString m_userName;
    // Each themed badge's path, looked up the first time that badge shows.
    QHash<QString, std::optional<QString>> m_badgePaths;
    bool m_rebuildPending = false;
    // The menu the last build showed; the menus reload after a change of user kind or configuration.
    MenuGroups m_shownMenus;
};

}  // namespace mirrow::app
