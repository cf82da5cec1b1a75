#include "icon_font.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QThread>

#include "core/logs/app_log.h"
#include "glyph_outlines.h"
#include "menu_icon_glyphs.h"

namespace mirrow::app {
namespace {

struct IconRow {
    char32_t icon;
    IconGlyph glyph;
};

// Which glyph of the system's icon fonts draws each icon of the app.
constexpr IconRow kIconTable[] = {
    {icons::kInfo, {IconFontFamily::MaterialIcons, 0xE88E}},           // info
    {icons::kClose, {IconFontFamily::MaterialIcons, 0xE5CD}},          // close
    {icons::kDialogClose, {IconFontFamily::MaterialIcons, 0xE888}},    // highlight_off
    {icons::kErrorOutline, {IconFontFamily::MaterialIcons, 0xE001}},   // error_outline
    {icons::kHostWarning, {IconFontFamily::MaterialIcons, 0xF063}},    // signal_wifi_bad
    {icons::kHostTest, {IconFontFamily::MaterialIcons, 0xE4FC}},       // query_stats
    {icons::kScrollUp, {IconFontFamily::MaterialIcons, 0xEACF}},       // keyboard_double_arrow_up
    {icons::kScrollDown, {IconFontFamily::MaterialIcons, 0xEAD0}},     // keyboard_double_arrow_down
    {icons::kFreeBadge, {IconFontFamily::MaterialDesignIcons, 0xF2A1}},     // gift
    {icons::kRegularBadge, {IconFontFamily::MaterialDesignIcons, 0xF4CF}},  // star-circle
    {icons::kVipBadge, {IconFontFamily::MaterialDesignIcons, 0xF1A5}},      // crown
    {icons::kChevronRight, {IconFontFamily::MaterialIcons, 0xE5CC}},   // chevron_right
    {icons::kPublic, {IconFontFamily::MaterialIcons, 0xE80B}},         // public
    {icons::kBack, {IconFontFamily::MaterialIcons, 0xE5C4}},           // arrow_back
    {icons::kLogin, {IconFontFamily::MaterialIcons, 0xE853}},          // account_circle
    {icons::kGuestLogin, {IconFontFamily::MaterialIcons, 0xE7FD}},     // person
    {icons::kConnectionFallback, {IconFontFamily::MaterialIcons, 0xE62F}},  // vpn_lock
    {icons::kSuccessCheck, {IconFontFamily::MaterialIcons, 0xE86C}},   // check_circle
    {icons::kMenu, {IconFontFamily::MaterialIcons, 0xE5D2}},           // menu
    {0xE669, {IconFontFamily::MaterialIcons, 0xE5D2}},                 // menu, the alias skin's variant
    {icons::kCountry, {IconFontFamily::MaterialIcons, 0xE0C8}},        // location_on
    {icons::kPremium, {IconFontFamily::MaterialIcons, 0xE7AF}},        // workspace_premium
    {icons::kMoreLink, {IconFontFamily::MaterialIcons, 0xE5C8}},       // arrow_forward
    {icons::kPaymentMethod, {IconFontFamily::MaterialIcons, 0xE8A1}},  // payment
    {icons::kRemove, {IconFontFamily::MaterialIcons, 0xE15B}},         // remove
    {icons::kAdd, {IconFontFamily::MaterialIcons, 0xE145}},            // add
    {icons::kAddCircle, {IconFontFamily::MaterialIcons, 0xE147}},      // add_circle
    {icons::kRemoveCircle, {IconFontFamily::MaterialIcons, 0xE15C}},   // remove_circle
    {icons::kErrorMark, {IconFontFamily::MaterialIcons, 0xE000}},      // error
    {icons::kHelp, {IconFontFamily::MaterialIcons, 0xE8FD}},           // help_outline
    {icons::kSearch, {IconFontFamily::MaterialIcons, 0xE8B6}},         // search
    {icons::kGiftCard, {IconFontFamily::MaterialIcons, 0xE8F6}},       // card_giftcard
    {icons::kInfoOutline, {IconFontFamily::MaterialIcons, 0xE88F}},    // info_outline
    {icons::kPlanTimeAlias, {IconFontFamily::MaterialIcons, 0xE425}},      // timer
    {icons::kPlanTimeProduct, {IconFontFamily::MaterialIcons, 0xE192}},    // access_time
    {icons::kDataLeftA, {IconFontFamily::MaterialIcons, 0xE1AF}},          // data_usage
    {icons::kDataLeftB, {IconFontFamily::MaterialIcons, 0xE1B2}},          // data_saver_off
    {icons::kPointsAlias, {IconFontFamily::MaterialIcons, 0xE8D0}},        // stars
    {icons::kPointsProduct, {IconFontFamily::MaterialIcons, 0xE263}},      // monetization_on
    {icons::kCheckInDue, {IconFontFamily::MaterialIcons, 0xE916}},         // date_range
    {icons::kCheckedIn, {IconFontFamily::MaterialIcons, 0xE614}},          // event_available
    {icons::kCopy, {IconFontFamily::MaterialIcons, 0xE14D}},              // content_copy
    {icons::kRunTest, {IconFontFamily::MaterialIcons, 0xE037}},           // play_arrow
    {icons::kCheckMark, {IconFontFamily::MaterialIcons, 0xE5CA}},         // check
    {icons::kFoundHosts, {IconFontFamily::MaterialIcons, 0xE8BE}},        // travel_explore
    {icons::kGiftExpiry, {IconFontFamily::MaterialIcons, 0xE8B5}},         // schedule
    {icons::kGiftUsed, {IconFontFamily::MaterialIcons, 0xE92D}},           // check_circle_outline
};

struct FontFile {
    const char *family;
    const char *path;
};

// The Debian packages fonts-material-design-icons-iconfont and fonts-materialdesignicons-webfont.
constexpr FontFile kFontFiles[] = {
    {"Material Icons", "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"},
    {"Material Design Icons", "/usr/share/fonts/truetype/materialdesignicons-webfont/materialdesignicons-webfont.ttf"},
};

struct LoadedFont {
    QString family;
    bool available = false;
};

// Registers one icon font file with the font database, for a QFont of it (`iconFont`) and for icons painted
// off the UI thread. Each is registered at the first use of its own family: registering reads and parses the
// whole file.
LoadedFont registerFont(const FontFile &file)
{
    LoadedFont loaded{QString::fromLatin1(file.family)};
    // The system's fonts are read first: registered before them, the file is hidden behind the system's copy
    // of the same family, which may be a compressed web font that is unpacked at every start.
    QFontDatabase::families();
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file.path));
    if (id >= 0) {
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            loaded.family = families.first();
        loaded.available = true;
    } else {
        loaded.available = QFontDatabase::families().contains(loaded.family);
    }
    if (!loaded.available)
        debugLog(QStringLiteral("Icon font \"%1\" is missing; icons will not show").arg(loaded.family));
    return loaded;
}

const LoadedFont &loadedFont(IconFontFamily family)
{
    if (family == IconFontFamily::MaterialIcons) {
        static const LoadedFont font = registerFont(kFontFiles[0]);
        return font;
    }
    static const LoadedFont font = registerFont(kFontFiles[1]);
    return font;
}

// An icon font read straight from its file, beside the font database: registering a file there throws away
// every font engine made so far, so the texts of the page being built were set up a second time, and each
// size of a registered font costs a match through the system's font configuration that a font read from its
// file does not. The file is mapped once (its pages stay the file's, shared with the system's page cache);
// on the UI thread, where every icon is painted, one face serves every size.
class IconFontFile {
public:
    explicit IconFontFile(const FontFile &file) : m_file(QString::fromLatin1(file.path))
    {
        if (!m_file.open(QIODevice::ReadOnly))
            return;
        if (uchar *bytes = m_file.map(0, m_file.size()))
            m_face = QRawFont(QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), qsizetype(m_file.size())),
                              kFaceLoadPixels, QFont::PreferNoHinting);
    }

    // The font at `pixelSize`; an invalid font when the file could not be read. UI thread only.
    QRawFont atSize(int pixelSize)
    {
        if (!m_face.isValid())
            return {};
        auto found = m_sizes.constFind(pixelSize);
        if (found == m_sizes.constEnd()) {
            QRawFont sized = m_face;
            sized.setPixelSize(pixelSize);
            found = m_sizes.insert(pixelSize, sized);
        }
        return *found;
    }

private:
    static constexpr qreal kFaceLoadPixels = 24;
    QFile m_file;
    QRawFont m_face;
    QHash<int, QRawFont> m_sizes;
};

IconFontFile &iconFontFile(IconFontFamily family)
{
    // Made on the UI thread at the first icon it paints and kept to the end of the process: the fonts' faces
    // must outlive every engine made from them.
    if (family == IconFontFamily::MaterialIcons) {
        static IconFontFile *const file = new IconFontFile(kFontFiles[0]);
        return *file;
    }
    static IconFontFile *const file = new IconFontFile(kFontFiles[1]);
    return *file;
}

// Paints `character` from the font file the way QPainter::drawText with Qt::AlignCenter places one line;
// false, with nothing painted, where the file's font is not at hand.
bool paintFromFontFile(QPainter &painter, const QRectF &box, IconFontFamily family, const QString &character,
                       int pixelSize, const QColor &colour)
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return false;
    const QRawFont font = iconFontFile(family).atSize(pixelSize);
    if (!font.isValid())
        return false;
    const QList<quint32> glyphs = font.glyphIndexesForString(character);
    if (glyphs.isEmpty())
        return false;
    const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
    QList<QPointF> positions;
    qreal width = 0;
    for (const QPointF &advance : advances) {
        positions.append(QPointF(width, 0));
        width += advance.x();
    }
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    const qreal height = font.ascent() + font.descent();
    const QPointF origin(box.left() + (box.width() - width) / 2, box.top() + (box.height() - height) / 2 + font.ascent());
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(colour);
    painter.drawGlyphRun(origin, run);
    painter.restore();
    return true;
}

}  // namespace

IconGlyph iconGlyph(char32_t icon)
{
    for (const IconRow &row : kIconTable)
        if (row.icon == icon)
            return row.glyph;
    return menuIconGlyph(icon);
}

QFont iconFont(IconFontFamily family, int pixelSize)
{
    QFont font(loadedFont(family).family);
    font.setPixelSize(pixelSize);
    // A glyph the icon font lacks must not be taken from a text font.
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

bool iconFontAvailable(IconFontFamily family) { return loadedFont(family).available; }

void paintGlyph(QPainter &painter, const QRectF &box, IconGlyph glyph, int pixelSize, const QColor &colour)
{
    if (glyph.fontCode == 0)
        return;
    // The splash's app-bar icons come from outlines: its first frame then loads no font at all.
    const char32_t code = glyph.fontCode;
    const QString character = QString::fromUcs4(&code, 1);
    if (glyph.font == IconFontFamily::MaterialIcons &&
        paintOutlinedText(painter, box, appBarIconsFace(), character, pixelSize, colour))
        return;
    if (paintFromFontFile(painter, box, glyph.font, character, pixelSize, colour))
        return;
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(iconFont(glyph.font, pixelSize));
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter, character);
    painter.restore();
}

void paintIcon(QPainter &painter, const QRectF &box, char32_t icon, int pixelSize, const QColor &colour)
{
    paintGlyph(painter, box, iconGlyph(icon), pixelSize, colour);
}

QPixmap glyphPixmap(IconGlyph glyph, int pixelSize, const QColor &colour, qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(pixelSize, pixelSize) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintGlyph(painter, QRectF(0, 0, pixelSize, pixelSize), glyph, pixelSize, colour);
    return pixmap;
}

QPixmap iconPixmap(char32_t icon, int pixelSize, const QColor &colour, qreal devicePixelRatio)
{
    return glyphPixmap(iconGlyph(icon), pixelSize, colour, devicePixelRatio);
}

}  // namespace mirrow::app
