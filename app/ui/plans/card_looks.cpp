#include "card_looks.h"

#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"

namespace mirrow::app {
namespace {

// The product skin's row comes first: it is the one an unknown theme gets.
const CardLook kCardLooks[] = {
    {"quenlark", icons::kPlanTimeProduct, icons::kDataLeftB, icons::kPointsProduct, icons::kPlanTimeProduct,
     icons::kDataLeftA, false, true, false},
    {"vesk", icons::kPlanTimeAlias, icons::kDataLeftA, icons::kPointsAlias, icons::kPlanTimeAlias, icons::kDataLeftB,
     true, false, true},
};

}  // namespace

const CardLook &currentCardLook()
{
    for (const CardLook &look : kCardLooks)
        if (Skin::current().themeName() == QLatin1String(look.themeName))
            return look;
    return kCardLooks[0];
}

CardClock systemCardClock()
{
    return [] { return QDateTime::currentDateTime(); };
}

}  // namespace mirrow::app
