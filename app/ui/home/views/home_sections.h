#pragma once

#include <QWidget>

#include "home_views.h"

namespace mirrow::app {

// The skin-dependent sections at the top of the home screen and of the top-sites page. Each section reads
// its flags from the remote configuration (an absent flag counts as on), takes its views from those it is
// given, and returns null when it would be empty.

// The plan status, check-in and share cards side by side.
QWidget *homeCardRow(HomeCards &cards, QWidget *parent = nullptr);
// The notice bar above the card row.
QWidget *productHomeHeader(const HomeViews &views, QWidget *parent = nullptr);
// The web search bar ("search_bar_status") with 10 px under it.
QWidget *aliasHomeHeader(const HomeViews &views, QWidget *parent = nullptr);
// The web search bar ("search_bar_status"), then the bookmarks ("bookmark_section_status").
QWidget *productTopSitesHeader(HeaderWebViews &web, QWidget *parent = nullptr);
// The bookmarks ("bookmark_section_status").
QWidget *aliasTopSitesHeader(HeaderWebViews &web, QWidget *parent = nullptr);

// The current skin's sections.
QWidget *homeHeader(const HomeViews &views, QWidget *parent = nullptr);
QWidget *topSitesHeader(HeaderWebViews &web, QWidget *parent = nullptr);
// The alias skin stacks the three home cards beside the connect button; the product skin shows none there.
QWidget *homeSideCards(HomeCards &cards, QWidget *parent = nullptr);
// The connect area around `control` for the skin whose home cards stand beside it: the control centred over
// the full width and the cards at the left edge, behind it; null for a skin without side cards.
QWidget *connectAreaWithSideCards(HomeCards &cards, QWidget *control, QWidget *parent = nullptr);

}  // namespace mirrow::app
