#pragma once

#include <QDateTime>
#include <functional>

namespace mirrow::app {

// What the two skins draw differently on the plan and account cards.
struct CardLook {
    const char *themeName;
    // The account summary card.
    char32_t summaryExpiryIcon;
    char32_t summaryDataIcon;
    char32_t pointsIcon;
    // The plan status card.
    char32_t statusTimeIcon;
    char32_t statusDataIcon;
    // The plan status and check-in cards stand their icon above the texts, else beside them.
    bool iconAbove;
    // The check-in card's texts are white (black while it has the keyboard focus), else black.
    bool lightCheckInTexts;
    // The plans page is a framed page of its own; else a plain section with its own heading.
    bool plansAsFramedPage;
};

// The current skin's look; an unknown theme gets the product's.
const CardLook &currentCardLook();

// The clock the cards count with; tests give their own.
using CardClock = std::function<QDateTime()>;
CardClock systemCardClock();

}  // namespace mirrow::app
