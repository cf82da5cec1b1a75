#include "connect_visuals.h"

#include <typeindex>

#include "home_status.h"
#include "ui/shell/skin/skin.h"

namespace mirrow::app {
namespace {

struct VisualRow {
    const char *word;
    // Only for "connecting": whether the row is for a tunnel that is already up.
    int tunnelUp;  // -1 any, 0 down, 1 up
    ConnectVisual visual;
};

const VisualRow kVisualRows[] = {
    {kStatusDisconnected, -1, {12, false, false, false, 0, 0.5}},
    {kStatusConnecting, 0, {12, true, false, false, 0, 0.5}},
    {kStatusConnecting, 1, {12, true, false, false, 0, 1.0}},
    {kStatusConnected, -1, {30, false, false, true, 20, 1.0}},
    {kStatusDisconnecting, -1, {12, true, true, false, 0, 0.5}},
};

const ConnectAreaLook kProductLook{150, 140, 10, 10, QColor::fromRgba(0xFF122439), QColor::fromRgba(0xFFFFFFFF),
                                   QColor::fromRgba(0xFFF76525), QColor::fromRgba(0xFF0EBA6C)};
const ConnectAreaLook kAliasLook{140, 134, 6, 6, QColor::fromRgba(0xFFF2F2F7), QColor::fromRgba(0xFF000000),
                                 QColor::fromRgba(0xFFF8B500), QColor::fromRgba(0xFFEB363A)};

}  // namespace

ConnectVisual connectVisualFor(const QString &statusWord, bool shownTunneled)
{
    for (const VisualRow &row : kVisualRows) {
        if (statusWord != QLatin1String(row.word))
            continue;
        if (row.tunnelUp >= 0 && bool(row.tunnelUp) != shownTunneled)
            continue;
        return row.visual;
    }
    return kVisualRows[0].visual;
}

const ConnectAreaLook &connectAreaLook(const Skin &skin)
{
    return std::type_index(typeid(skin)) == std::type_index(typeid(AliasSkin)) ? kAliasLook : kProductLook;
}

}  // namespace mirrow::app
