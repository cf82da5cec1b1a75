#include "icon_font.h"

#include <QFontDatabase>
#include <QHash>
#include <QPainter>

#include "core/logs/app_log.h"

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

struct LoadedFonts {
    QString families[2];
    bool available[2] = {false, false};
};

const LoadedFonts &loadedFonts()
{
    static const LoadedFonts fonts = [] {
        LoadedFonts loaded;
        for (int i = 0; i < 2; ++i) {
            loaded.families[i] = QString::fromLatin1(kFontFiles[i].family);
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFiles[i].path));
            if (id >= 0) {
                const QStringList families = QFontDatabase::applicationFontFamilies(id);
                if (!families.isEmpty())
                    loaded.families[i] = families.first();
                loaded.available[i] = true;
            } else {
                loaded.available[i] = QFontDatabase::families().contains(loaded.families[i]);
            }
            if (!loaded.available[i])
                debugLog(QStringLiteral("Icon font \"%1\" is missing; icons will not show").arg(loaded.families[i]));
        }
        return loaded;
    }();
    return fonts;
}

int indexOf(IconFontFamily family) { return family == IconFontFamily::MaterialIcons ? 0 : 1; }

}  // namespace

IconGlyph iconGlyph(char32_t icon)
{
    for (const IconRow &row : kIconTable)
        if (row.icon == icon)
            return row.glyph;
    return {};
}

QFont iconFont(IconFontFamily family, int pixelSize)
{
    QFont font(loadedFonts().families[indexOf(family)]);
    font.setPixelSize(pixelSize);
    // A glyph the icon font lacks must not be taken from a text font.
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

bool iconFontAvailable(IconFontFamily family) { return loadedFonts().available[indexOf(family)]; }

void paintIcon(QPainter &painter, const QRectF &box, char32_t icon, int pixelSize, const QColor &colour)
{
    const IconGlyph glyph = iconGlyph(icon);
    if (glyph.fontCode == 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(iconFont(glyph.font, pixelSize));
    painter.setPen(colour);
    const char32_t code = glyph.fontCode;
    painter.drawText(box, Qt::AlignCenter, QString::fromUcs4(&code, 1));
    painter.restore();
}

QPixmap iconPixmap(char32_t icon, int pixelSize, const QColor &colour, qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(pixelSize, pixelSize) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintIcon(painter, QRectF(0, 0, pixelSize, pixelSize), icon, pixelSize, colour);
    return pixmap;
}

}  // namespace mirrow::app
