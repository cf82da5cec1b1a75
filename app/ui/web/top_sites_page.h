#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "api/content/content_placements.h"
#include "core/navigation/root_view.h"
#include "ui/content/ad_clock.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace mirrow::app {

class CheckboxRow;
class DismissCountdown;
class HeaderWebViews;
class Listenable;

// What the top sites page reaches outside itself; the composition root hands over `standard()` with the
// views of its header.
struct TopSitesDeps {
    std::shared_ptr<AdClock> clock;
    // The top sites of the current language: category name to its list of sites (JSON objects).
    std::function<QVariantMap()> sites;
    std::function<QCoro::Task<>(bool force)> refresh;
    std::function<std::optional<bool>(const QString &key)> preference;
    std::function<void(const QString &key, bool value)> setPreference;
    std::function<std::optional<QString>(const QString &key)> configValue;
    std::function<void(const QString &name, const QVariantMap &params)> logEvent;
    // Opens a site's or the more link's address with its launch event and parameters.
    std::function<void(const QString &link, const QString &event, const QVariantMap &params)> openLink;
    std::function<QCoro::Task<bool>(QString link)> canOpenLink;
    // The skin's bookmarks row (and search bar) above the sites; may give none.
    std::function<QWidget *(QWidget *parent)> header;
    // The "top_sites_header" ad as a banner; `onDismiss` builds the page's ad anew.
    std::function<QWidget *(const PlacementPick &entry, std::function<void()> onDismiss, QWidget *parent)> adBanner;
    // Tells of a refresh that completed.
    QPointer<Listenable> locale;
    // The screen the page shows on: its ad's pictures are fetched ahead while it is up.
    RootView *shownOn = &noRootView();

    static TopSitesDeps standard(HeaderWebViews &headerViews, RootView &shownOn);
};

// The page after a verified connection: a dialog layer over `context` the size of its window.
void openTopSitesDialog(QWidget *context, HeaderWebViews &headerViews, RootView &shownOn);

// Columns of the featured grid at width `available`: max(5, ⌊W / 50⌋ − 1).
int topSiteColumns(int available);

// The service's recommended sites by category (route "topSites", or after a verified connection as a dialog
// over the home screen, which then closes itself 31 s after it opened unless the user keeps it open): the
// skin's bookmarks row, the category tabs with the featured grid or a list, the "top_sites_header" ad, the
// stay-open and don't-show switches and the more link.
class TopSitesPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCountdownStart = 30;

    TopSitesPage(bool openedAfterConnection, TopSitesDeps deps, QWidget *parent = nullptr);
    ~TopSitesPage() override;

    bool openedAfterConnection() const { return m_afterConnection; }
    // The seconds shown, none while no countdown runs.
    std::optional<int> countdown() const;
    const QString &selectedCategory() const { return m_selected; }
    void selectCategory(const QString &name);
    void setSitesStayOpen(bool value);
    void setDontShowSitesAgain(bool value);
    void startDismissCountdown();

signals:
    // Closed itself at the end of its countdown.
    void dismissed();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QWidget *buildContent();
    QWidget *buildSwitches();
    void rebuildAd();
    void close();
    void showCountdown();

    bool m_afterConnection;
    TopSitesDeps m_deps;
    bool m_refreshed = false;
    bool m_moreLink = false;
    bool m_showSitesOnConnect = true;
    bool m_stayOpen = false;
    // Counts only while the page can be seen.
    DismissCountdown *m_countdown = nullptr;
    QString m_selected = QStringLiteral("featured");
    std::optional<PlacementPick> m_ad;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_body = nullptr;
    QLabel *m_countdownText = nullptr;
    QPointer<QWidget> m_tabs;
    bool m_closing = false;
};

}  // namespace mirrow::app
