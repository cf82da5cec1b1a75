#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <optional>

#include "ui/home/views/home_views.h"

class QTimer;
class QVBoxLayout;
class QWidget;

namespace mirrow::app {

class RootView;

// The home screen's footer ad, the item of the placement "home_footer": shown in place at the end of the
// scrolling column, or pinned over the page's bottom edge with a box of its height kept free at the end of
// the column so that nothing hides behind it. Its views come from `ads`; an item it makes no view of shows
// nothing.
class HomeFooter : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kPlacement = "home_footer";
    // Without an item while ad units are cached, the screen is built once more after this long.
    static constexpr std::chrono::seconds kRetryDelay{30};

    // `column` is the scrolling column the footer ends; `rebuild` builds the page again (an ad's close).
    HomeFooter(PlacementAdViews &ads, RootView &shownOn, QWidget *page, QVBoxLayout *column,
               std::function<void()> rebuild);

    // Asks the placement for its item and shows it; called on every build of the page.
    void refresh();

    const std::optional<QJsonObject> &footerAd() const { return m_footerAd; }
    // The pinned ad's measured height, 0 when none is laid out.
    int anchoredAdHeight() const { return m_anchoredHeight; }
    QWidget *anchoredView() const { return m_anchored; }
    QWidget *inPlaceView() const { return m_inPlace; }
    bool retryPending() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show(const std::optional<QJsonObject> &item);
    void clearViews();
    void placeAnchored();
    void measure();

    PlacementAdViews &m_ads;
    RootView &m_shownOn;
    QWidget *m_page;
    QWidget *m_slot = nullptr;
    QVBoxLayout *m_slotLayout = nullptr;
    QWidget *m_reserve = nullptr;
    QPointer<QWidget> m_inPlace;
    QPointer<QWidget> m_anchored;
    QTimer *m_retry = nullptr;
    std::function<void()> m_rebuild;
    std::optional<QJsonObject> m_footerAd;
    int m_anchoredHeight = 0;
};

}  // namespace mirrow::app
