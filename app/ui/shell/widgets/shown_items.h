#pragma once

#include <QList>

namespace mirrow::app {

// Lists of service data drawn as one widget per item (cards that wrap, expand or carry their own buttons,
// where rows of one height do not fit) show at most this many. Far past what a person scrolls through in a
// coupon, card or question list, and a page of that many builds within a frame or two; a hostile or broken
// service that lists ten thousand costs the page nothing more. The lists come newest or most useful first,
// so what is left out is the tail.
constexpr qsizetype kMostItemsShown = 200;

// The first kMostItemsShown of `items`.
template <typename T>
QList<T> shownItems(const QList<T> &items)
{
    return items.size() <= kMostItemsShown ? items : items.first(kMostItemsShown);
}

}  // namespace mirrow::app
