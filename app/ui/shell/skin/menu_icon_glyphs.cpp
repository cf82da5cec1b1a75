#include "menu_icon_glyphs.h"

namespace mirrow::app {
namespace {

struct MenuGlyphRow {
    char32_t icon;
    char16_t glyph;  // in the Material Icons font
};

// The menus name their icons by the code points the service's configuration uses; each maps to the glyph
// of the system's Material Icons font that shows the same thing. Where the two skins have their own
// variant, both rows are here.
constexpr MenuGlyphRow kMenuGlyphs[] = {
    {0xE60C, 0xEA12},   // storefront
    {0xE3AC, 0xE0C8},   // location_on: nodes, country
    {0xE669, 0xE1BD},   // widgets: the side menu (alias)
    {0xE3DC, 0xE5D2},   // menu: the side menu (product)
    {0xE042, 0xE851},   // account_box (alias)
    {0xE043, 0xE853},   // account_circle (product)
    {0xE318, 0xE88A},   // home
    {0xF085E, 0xF02E},  // manage_accounts
    {0xE694, 0xF0FB},   // upgrade
    {0xE0A5, 0xE8F7},   // card_membership: my plans
    {0xF37D, 0xEA12},   // storefront: the store (alias)
    {0xE59C, 0xE8CC},   // shopping_cart: the store (product)
    {0xE13E, 0xE8F6},   // card_giftcard: coupons, redeem, gift codes
    {0xE45C, 0xE80D},   // share (alias)
    {0xE593, 0xE80D},   // share (product), share poster
    {0xE5F9, 0xE8D0},   // stars: my points
    {0xEF7A, 0xE889},   // history
    {0xE11C, 0xEB3F},   // business_center: agent page
    {0xE143, 0xEB40},   // casino: lucky spin
    {0xE5C6, 0xE7F0},   // group_add: refer (alias)
    {0xE4A3, 0xE7FE},   // person_add: refer (product)
    {0xE4A9, 0xE61D},   // phone_in_talk: contact, live chat (alias)
    {0xE621, 0xF0E2},   // support_agent: contact, live chat (product)
    {0xF0B0, 0xF04C},   // quiz: faq (alias)
    {0xF00CF, 0xE8FD},  // help_outline: faq (product)
    {0xE08F, 0xE5C3},   // apps: top sites
    {0xE581, 0xE8B9},   // settings_applications (alias)
    {0xE57F, 0xE8B8},   // settings (product)
    {0xE080, 0xF184},   // alt_route: routing mode
    {0xE366, 0xE894},   // language
    {0xF6A8, 0xE0DB},   // phonelink_erase: unbind
    {0xE33D, 0xE88F},   // info_outline: about (alias)
    {0xE33C, 0xE88E},   // info: about (product)
    {0xF88B, 0xE9BA},   // logout (alias)
    {0xEAAC, 0xE9BA},   // logout (product)
    {0xF88A, 0xEA77},   // login (alias)
    {0xEAAB, 0xEA77},   // login (product)
    {0xE2F2, 0xF10B},   // handyman: repair network
    {0xE450, 0xE7F4},   // notifications: notice
    {0xE670, 0xEF75},   // tour: tours reset
    {0xF0586, 0xE163},  // send: telegram
    {0xE6DD, 0xE051},   // web: website
    {0xF6DF, 0xE875},   // dns: backup domain (alias)
    {0xE172, 0xEB5A},   // cloud_sync: backup domain (product)
    {0xE37B, 0xE0F0},   // lightbulb: feature request
    {0xE115, 0xE868},   // bug_report
    {0xE620, 0xEF73},   // support: help menu
    {0xE1B9, 0xE92B},   // delete_forever: delete account
    {0xE3E0, 0xE158},   // mail: in-app messages
    {0xF85A, 0xE89E},   // open_in_new: a link without an icon of its own
    {0xE159, 0xE86C},   // check_circle: a step that succeeded
    {0xE62A, 0xE62A},   // system_update: the update prompt
    {0xE325, 0xE88B},   // hourglass_empty: an agent application under review
    {0xE491, 0xE7FE},   // person_add: joining the agent programme
    {0xEF2D, 0xE8F6},   // card_giftcard: a store-credit code of the points history
    {0xE190, 0xE14D},   // content_copy: copying a link
};

}  // namespace

IconGlyph menuIconGlyph(char32_t icon)
{
    for (const MenuGlyphRow &row : kMenuGlyphs)
        if (row.icon == icon)
            return {IconFontFamily::MaterialIcons, row.glyph};
    return {};
}

}  // namespace mirrow::app
