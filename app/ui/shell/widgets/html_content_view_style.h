#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace mirrow::app {

// One length per side; an unset side is left to the renderer.
struct HtmlSides {
    std::optional<qreal> left, right, top, bottom;

    static HtmlSides all(qreal px) { return {px, px, px, px}; }
    // Every side this one sets replaces the same side of `base`.
    HtmlSides over(const HtmlSides &base) const;
    bool any() const { return left || right || top || bottom; }
};

struct HtmlBorder {
    qreal width = 1;
    QColor colour;
};

// The style of one selector of a fragment's sheet: what the service's fragments are drawn with. Lengths
// are logical pixels; a font size is either in pixels or in em (of the inherited size).
struct HtmlStyle {
    std::optional<QColor> colour;
    std::optional<QColor> background;
    HtmlSides margin;
    HtmlSides padding;
    // The padding on the side a line starts (lists' indent).
    std::optional<qreal> paddingInlineStart;
    std::optional<HtmlBorder> border;
    std::optional<qreal> fontSizePx;
    std::optional<qreal> fontSizeEm;
    // A multiple of the font size.
    std::optional<qreal> lineHeight;
    std::optional<Qt::Alignment> textAlign;
    // Not displayed: the element takes no space.
    bool hidden = false;

    // Every property this style sets replaces the one of `base`; margins and paddings side by side.
    HtmlStyle over(const HtmlStyle &base) const;
};

// A style sheet in order: later entries override what earlier ones set on the same element.
using HtmlStyleSheet = QList<std::pair<QString, HtmlStyle>>;

// A sheet of only a "body" entry: the text style of a caller that shows a plain text in the same place.
HtmlStyleSheet htmlBodyStyle(std::optional<QColor> colour, std::optional<qreal> fontSizePx = std::nullopt,
                             std::optional<qreal> lineHeight = std::nullopt);

// The colours a fragment takes from the skin and the app theme.
struct HtmlTheme {
    QColor bodyText;
    QColor primary;
    QColor primaryDark;
    QColor primaryLight;

    // The current skin's: its text colour, its accent and a darker and a lighter tint of it.
    static HtmlTheme current();
};

// The sheet a fragment is drawn with: the built-in entries in their order, a caller's entry replacing a
// built-in one of the same selector as a whole and new ones after them, and last "body": the default body
// (no margin, the skin's text colour, line height 1.38) under the caller's "body" merged property by property.
HtmlStyleSheet buildHtmlStyleSheet(const std::optional<HtmlStyleSheet> &styles, const HtmlTheme &theme);

// The sheet as CSS of Qt's rich-text subset. Qt knows no em, so em sizes are resolved against the body's
// font size (`basePx` unless the body sets one); paddings, borders and hiding of classes are met by the
// fragment's rewrite (prepareHtmlFragment), the rest of a padding as margin on the same side.
// With `fragment`, the entries that can match nothing in it (a class or tag it never names) are left out.
QString htmlSheetCss(const HtmlStyleSheet &sheet, qreal basePx, const QString *fragment = nullptr);

// The fragment as Qt's renderer is handed it: inside a <body> (which the sheet's "body" styles), without the
// elements that carry a hidden class, and every element whose classes give a padding or a border set in a
// one-cell table of the same classes, Qt drawing padding and borders only for table cells.
QString prepareHtmlFragment(const QString &html, const HtmlStyleSheet &sheet);

// The inline-start padding of lists in the sheet ("ul, ol"); none when it sets none.
std::optional<qreal> htmlListIndent(const HtmlStyleSheet &sheet);

}  // namespace mirrow::app
