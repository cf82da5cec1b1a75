#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

#include "nodes_page_rules.h"

class QProgressBar;
class QStackedWidget;
class QTabBar;
class QToolButton;

#include "config/config_refresh.h"

namespace mirrow::app {

class LocaleModel;
class NodeList;
class NodesStore;
class NodesNoticeBar;
class NoticeMarquee;
class PageFrame;
class TourRequests;
class PreferencesStore;
class UserModel;

// The node picker (route "nodes"): one tab per node type, each a NodeList; a notice bar from the remote
// configuration, a button that explains which country the list is for, and a one-time explanation of the
// two paid tiers. On entering it refreshes the configuration and the node list.
class NodesPage : public QWidget {
    Q_OBJECT
public:
    // The tab to start on from the route's "type": 1 for "regular", 2 for "vip", else 0.
    static int initialTabFor(const std::optional<QString> &type);

    // `tours` shows its tour once its lists are loaded.
    NodesPage(TourRequests &tours, ConfigRefresh &config, std::optional<QString> type = std::nullopt,
              int initialTab = 0,
                       QWidget *parent = nullptr);
    ~NodesPage() override;

    QTabBar *tabBar() const { return m_tabBar; }
    QStackedWidget *tabViews() const { return m_views; }
    NodeList *listAt(int index) const;
    const QList<NodesTab> &tabs() const { return m_tabs; }
    QToolButton *countryButton() const { return m_country; }
    NoticeMarquee *noticeBar() const;
    QProgressBar *loadingBar() const { return m_loading; }
    int popupCount() const { return m_popupCount; }
    bool notShowAgain() const { return m_notShowAgain; }

private:
    void attachStores();
    void rebuild();
    void rebuildTabs(QList<NodesTab> tabs);
    void dependenciesChanged();
    void tabTapped(int index);
    void refreshLoadingBar();
    QCoro::Task<> start();
    QCoro::Task<> showTierPopup();
    QCoro::Task<> showCountryDialog();

    TourRequests &m_tours;
    ConfigRefresh &m_config;
    std::optional<QString> m_type;
    int m_initialTab = 0;
    std::shared_ptr<PreferencesStore> m_prefs;
    std::optional<QString> m_lastCountry;
    bool m_notShowAgain = false;
    int m_popupCount = 0;
    bool m_popupOpen = false;

    QPointer<NodesStore> m_store;
    QPointer<UserModel> m_users;
    PageFrame *m_frame = nullptr;
    QToolButton *m_country = nullptr;
    NodesNoticeBar *m_notice = nullptr;
    QTabBar *m_tabBar = nullptr;
    QStackedWidget *m_views = nullptr;
    QProgressBar *m_loading = nullptr;
    QList<NodesTab> m_tabs;
};

}  // namespace mirrow::app
