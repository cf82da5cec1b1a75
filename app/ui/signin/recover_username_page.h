#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "core/router/route_callbacks.h"

class QButtonGroup;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace mirrow::app {

class PageFrame;

// The name a recovery hands back: the selected one unless it is masked with "•" (such a name can be looked
// at, not filled in); empty without a selection.
QString recoveredNameToFill(const std::optional<QString> &selected);

// The user names the service keeps for this device, one of which the user picks to sign in with; the
// picked name goes back to the page that opened this one (route "recoverUsername").
class RecoverUsernamePage : public QWidget {
    Q_OBJECT
public:
    explicit RecoverUsernamePage(std::optional<TextCallback> setRecoveredCred = std::nullopt,
                                 QWidget *parent = nullptr);

    const QStringList &names() const { return m_names; }
    const std::optional<QString> &selected() const { return m_selected; }
    bool loading() const { return m_loading; }
    void select(int index);

private:
    void attachStores();
    QCoro::Task<> loadRecoveredUsernames();
    void rebuild();
    void goToLogin();

    std::optional<TextCallback> m_setRecoveredCred;
    QStringList m_names;
    std::optional<QString> m_selected;
    bool m_loading = false;

    PageFrame *m_frame = nullptr;
    QLabel *m_heading = nullptr;
    QLabel *m_options = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QLabel *m_helpHeading = nullptr;
    QLabel *m_help = nullptr;
};

}  // namespace mirrow::app
