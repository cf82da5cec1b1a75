/*
 * Holds two fixed sets of sizes and colours for the connect area and picks one by the runtime type
 * of the skin.
 */
#include "connect_visuals.h"

#include <typeindex>

#include "ui/shell/skin/skin.h"

namespace mirrow::app {
namespace {

const ConnectAreaLook kProductLook{150, 140, 10, 10, QColor::fromRgba(0xFF122439), QColor::fromRgba(0xFFFFFFFF),
                                   QColor::fromRgba(0xFFF76525), QColor::fromRgba(0xFF0EBA6C)};
const ConnectAreaLook kAliasLook{140, 134, 6, 6, QColor::fromRgba(0xFFF2F2F7), QColor::fromRgba(0xFF000000),
                                 QColor::fromRgba(0xFFF8B500), QColor::fromRgba(0xFFEB363A)};

}  // namespace

const ConnectAreaLook &connectAreaLook(const Skin &skin)
{
    // The types must match exactly: a class derived from AliasSkin would get kProductLook.
    return std::type_index(typeid(skin)) == std::type_index(typeid(AliasSkin)) ? kAliasLook : kProductLook;
}

}  // namespace mirrow::app
