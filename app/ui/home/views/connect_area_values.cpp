#include "connect_area_values.h"

#include <array>

#include "ui/shell/skin/skin.h"

namespace mirrow::app {
namespace {

struct ConnectAreaRow {
    const char *themeName;
    ConnectAreaValues values;
};

// The product skin's row comes first: it is the one an unknown theme gets.
const std::array<ConnectAreaRow, 2> &connectAreaTable()
{
    static const std::array<ConnectAreaRow, 2> table{{
        {"quenlark",
         {.buttonSize = 150,
          .ringSize = 140,
          .ringStroke = 10,
          .picturePadding = 10,
          .face = QColor::fromRgba(0xFF122439),
          .statusLine = QColor::fromRgba(0xFFFFFFFF),
          .globalMode = QColor::fromRgba(0xFFF76525),
          .splitMode = QColor::fromRgba(0xFF0EBA6C)}},
        {"vesk",
         {.buttonSize = 140,
          .ringSize = 134,
          .ringStroke = 6,
          .picturePadding = 6,
          .face = QColor::fromRgba(0xFFF2F2F7),
          .statusLine = QColor::fromRgba(0xFF000000),
          .globalMode = QColor::fromRgba(0xFFF8B500),
          .splitMode = QColor::fromRgba(0xFFEB363A)}},
    }};
    return table;
}

struct VisualRow {
    const char *statusWord;
    ConnectVisual visual;
};

// Dashes close up into a ring once connected, and the ring turns while the tunnel is switched either way.
constexpr VisualRow kVisualTable[] = {
    {"disconnected", {.dashCount = 12}},
    {"connecting", {.dashCount = 12, .spinning = true}},
    {"connected", {.dashCount = 30, .glow = true, .glowSpread = 20, .brightness = 1.0}},
    {"disconnecting", {.dashCount = 12, .spinning = true, .reverse = true}},
};

}  // namespace

const ConnectAreaValues &connectAreaValues(const Skin &skin)
{
    for (const ConnectAreaRow &row : connectAreaTable())
        if (skin.themeName() == QLatin1String(row.themeName))
            return row.values;
    return connectAreaTable().front().values;
}

const ConnectAreaValues &connectAreaValues() { return connectAreaValues(Skin::current()); }

ConnectVisual connectVisualFor(const QString &statusWord, bool tunneled)
{
    ConnectVisual visual;
    for (const VisualRow &row : kVisualTable)
        if (statusWord == QLatin1String(row.statusWord))
            visual = row.visual;
    // A verification runs over a tunnel that is already up: the picture is lit though the ring still turns.
    if (tunneled && statusWord == QLatin1String("connecting"))
        visual.brightness = 1.0;
    return visual;
}

}  // namespace mirrow::app
