#pragma once

#include <QJsonObject>
#include <QWidget>
#include <functional>

namespace mirrow::app {

// Views that other parts of the app provide to the home screen and its headers. Each is empty until its
// owner installs it; an empty factory (or one that returns null) leaves its place out.
struct HomeViewFactories {
    using Make = std::function<QWidget *(QWidget *parent)>;
    Make planStatusCard;
    Make checkInCard;
    Make shareHomeCard;
    Make webSearchBar;
    Make bookmarksSection;
    // A promotional item of the content placements; `onClose` rebuilds the screen that shows it.
    std::function<QWidget *(const QJsonObject &item, std::function<void()> onClose, QWidget *parent)> adView;
};

HomeViewFactories &homeViewFactories();

// The view a factory makes, null when it is empty.
QWidget *makeHomeView(const HomeViewFactories::Make &factory, QWidget *parent);

}  // namespace mirrow::app
