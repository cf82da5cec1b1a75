#pragma once

#include <QJsonObject>
#include <QWidget>
#include <functional>
#include <optional>

#include "home_views.h"

namespace mirrow::app {

// Tallest pinned footer ad, and its share of the screen height.
inline constexpr int kAnchoredAdMaxHeightPx = 90;
inline constexpr qreal kAnchoredAdScreenShare = 0.15;

// Whether a footer item is pinned to the bottom edge ("field_behavior" holds "anchor").
bool isAnchoredAd(const QJsonObject &item);
// min(0.15 x screen height, 90); 90 without a screen height.
int anchoredAdMaxHeight(std::optional<int> screenHeight);

// The pinned footer ad: the item's view from `ads`, clipped, on black, at most `anchoredAdMaxHeight` high,
// named "anchoredAdKey". Null without an item, for an item that is not anchored, or when `ads` makes no view.
// `onClose` rebuilds the screen.
QWidget *anchoredFooterAd(PlacementAdViews &ads, const std::optional<QJsonObject> &footerAd,
                          std::optional<int> screenHeight, std::function<void()> onClose, QWidget *parent = nullptr);

}  // namespace mirrow::app
