#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace mirrow::app {

// The icons of the app, named by their Material code points. Each is drawn from one of the Material icon
// fonts of the system (the Material Icons font and the Material Design Icons font); `iconGlyph` maps it.
namespace icons {
inline constexpr char32_t kInfo = 0xE33C;                 // the warning-level dialog icon
inline constexpr char32_t kClose = 0xE16A;                // close glyph of the failure badge, field clear
inline constexpr char32_t kDialogClose = 0xEF5A;          // the dialog's close icon (outlined cancel mark)
inline constexpr char32_t kErrorOutline = 0xE238;         // the crash screen's icon
inline constexpr char32_t kHostWarning = 0xE5B5;          // no API host confirmed
inline constexpr char32_t kHostTest = 0xE51B;             // the API host is not a known one
inline constexpr char32_t kScrollUp = 0xF0532;            // more content above
inline constexpr char32_t kScrollDown = 0xF052F;          // more content below
inline constexpr char32_t kFreeBadge = 0xF0063;
inline constexpr char32_t kRegularBadge = 0xF27D;
inline constexpr char32_t kVipBadge = 0xF006E;
inline constexpr char32_t kChevronRight = 0xE15F;         // menu rows' trailing icon
inline constexpr char32_t kPublic = 0xE4F0;               // bookmark tiles without a logo
inline constexpr char32_t kBack = 0xE092;                 // the app bar's back control
inline constexpr char32_t kLogin = 0xE496;                // the home bar's sign-in button without a session
inline constexpr char32_t kGuestLogin = 0xE491;           // the same for a guest session
inline constexpr char32_t kConnectionFallback = 0xE4E3;   // the connect ring without its picture
inline constexpr char32_t kSuccessCheck = 0xE159;         // success dialogs
inline constexpr char32_t kMenu = 0xE3DC;                 // the home bar's menu button
inline constexpr char32_t kSuccess = 0xE159;              // a step that succeeded
inline constexpr char32_t kSystemUpdate = 0xE62A;         // the update prompt
inline constexpr char32_t kCountry = 0xE3AC;              // the country the node list is for
inline constexpr char32_t kPremium = 0xF01D5;             // the regular-versus-VIP explanation
inline constexpr char32_t kMoreLink = 0xE45C;             // "more" under a message that opens a page
inline constexpr char32_t kPaymentMethod = 0xE8A1;        // a payment method without a picture
inline constexpr char32_t kRemove = 0xE15B;               // one fewer (devices of an order)
inline constexpr char32_t kAdd = 0xE145;                  // one more
inline constexpr char32_t kAddCircle = 0xE050;            // add a split rule or a popular site
inline constexpr char32_t kRemoveCircle = 0xE518;         // remove a split rule
inline constexpr char32_t kErrorMark = 0xE237;            // a refused entry under a field
inline constexpr char32_t kHelp = 0xE30B;                 // a page's read-more link
inline constexpr char32_t kSearch = 0xE567;               // the web search bar's button
inline constexpr char32_t kGiftCard = 0xE13E;             // store credits (gift cards)
inline constexpr char32_t kInfoOutline = 0xE33E;          // an information note inside a page
// The plan and account cards, by the code points each skin names them with.
inline constexpr char32_t kPlanTimeAlias = 0xE662;        // plan time (alias)
inline constexpr char32_t kPlanTimeProduct = 0xE038;      // plan time (product)
inline constexpr char32_t kDataLeftA = 0xE660;            // data left: the one variant
inline constexpr char32_t kDataLeftB = 0xF691;            // data left: the other variant
inline constexpr char32_t kPointsAlias = 0xE389;          // points (alias)
inline constexpr char32_t kPointsProduct = 0xE1A1;        // points (product)
inline constexpr char32_t kCheckInDue = 0xE158;           // check-in, none yet this period
inline constexpr char32_t kGiftExpiry = 0xEE2D;            // a gift card's expiry date
inline constexpr char32_t kGiftUsed = 0xE15A;              // a gift card already used
inline constexpr char32_t kCheckedIn = 0xEF46;            // check-in, one done this period
// The staff tools of the about page.
inline constexpr char32_t kCopy = 0xE190;                 // copy a value
inline constexpr char32_t kRunTest = 0xE4CB;              // test a host
inline constexpr char32_t kCheckMark = 0xE156;            // a host that answered
inline constexpr char32_t kFoundHosts = 0xE2EB;           // the hosts a public page carries
inline constexpr char32_t kManageAccount = 0xF085E;       // the account page's edit button
}  // namespace icons

enum class IconFontFamily { MaterialIcons, MaterialDesignIcons };

struct IconGlyph {
    IconFontFamily font = IconFontFamily::MaterialIcons;
    char32_t fontCode = 0;
};

// The glyph that draws an icon; an unknown icon maps to nothing (fontCode 0).
IconGlyph iconGlyph(char32_t icon);
// The icon font at a pixel size; the fonts are loaded once, at the first call.
QFont iconFont(IconFontFamily family, int pixelSize);
// Whether the font of the family was found on this system.
bool iconFontAvailable(IconFontFamily family);
// Paints a glyph of an icon font centred in `box`, `pixelSize` high; nothing for fontCode 0.
void paintGlyph(QPainter &painter, const QRectF &box, IconGlyph glyph, int pixelSize, const QColor &colour);
// The glyph as a square pixmap of `pixelSize` logical pixels at the device pixel ratio.
QPixmap glyphPixmap(IconGlyph glyph, int pixelSize, const QColor &colour, qreal devicePixelRatio = 1.0);
// Paints the icon centred in `box`, its glyph `pixelSize` high.
void paintIcon(QPainter &painter, const QRectF &box, char32_t icon, int pixelSize, const QColor &colour);
// The icon as a square pixmap of `pixelSize` logical pixels at the device pixel ratio.
QPixmap iconPixmap(char32_t icon, int pixelSize, const QColor &colour, qreal devicePixelRatio = 1.0);

}  // namespace mirrow::app
