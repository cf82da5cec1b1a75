#pragma once

#include <functional>

class QJsonObject;
class QWidget;

namespace mirrow::app {

// The views that other parts make for the home screen and its headers. A view that comes back null leaves
// its place out.

// The cards of the home screen's header: the plan status, the check-in and the share card.
class HomeCards {
public:
    virtual ~HomeCards() = default;
    virtual QWidget *planStatusCard(QWidget *parent) = 0;
    virtual QWidget *checkInCard(QWidget *parent) = 0;
    virtual QWidget *shareHomeCard(QWidget *parent) = 0;
};

// The web search bar and the bookmarks, which the home and the top-sites headers show.
class HeaderWebViews {
public:
    virtual ~HeaderWebViews() = default;
    virtual QWidget *webSearchBar(QWidget *parent) = 0;
    virtual QWidget *bookmarksSection(QWidget *parent) = 0;
};

// The view of a promotional item of the content placements (the footer ad); `onClose` rebuilds the screen
// that shows it.
class PlacementAdViews {
public:
    virtual ~PlacementAdViews() = default;
    virtual QWidget *adView(const QJsonObject &item, std::function<void()> onClose, QWidget *parent) = 0;
};

// All three, as the home screen takes them.
struct HomeViews {
    HomeCards &cards;
    HeaderWebViews &web;
    PlacementAdViews &ads;
};

}  // namespace mirrow::app
