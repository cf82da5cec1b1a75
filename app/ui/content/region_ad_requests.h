#pragma once

#include <QString>

namespace mirrow::app {

// How a page asks for the advertisement of a region ("connect", "guest", "wakeup", "login", "signup",
// "checkin", "redeem_point", …) after something the user did; nothing waits for it, and a region without an
// ad shows nothing. The composition root hands the pages one.
class RegionAdRequests {
public:
    virtual ~RegionAdRequests() = default;
    virtual void showRegionAd(const QString &region) = 0;
};

}  // namespace mirrow::app
