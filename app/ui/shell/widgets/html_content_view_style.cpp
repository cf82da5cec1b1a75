/*
 * Builds the style sheet an HTML fragment is drawn with and writes it out as CSS text for Qt's
 * rich text. buildHtmlStyleSheet lays a caller's entries over built-in ones coloured from an
 * HtmlTheme; htmlSheetCss then turns the list into rules in list order, so a later entry wins over
 * an earlier one of equal weight. Given the fragment, it first collects the names used in its tags
 * and drops rules that cannot match. Values Qt's rich text does not draw as written are rerouted
 * on the way: padding becomes a margin or moves to table cells, and list indentation is handed out
 * separately by htmlListIndent.
 */
#include "html_content_view_style.h"
#include "html_sheet_classes.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include "ui/shell/skin/skin.h"

namespace mirrow::app {
namespace {

// A multiple of the font's line; blockDeclarations writes it as a percentage, 138%.
constexpr qreal kBodyLineHeight = 1.38;

HtmlStyle textColour(QColor colour)
{
    HtmlStyle style;
    style.colour = colour;
    return style;
}

// The size stays relative here and becomes pixels only in blockDeclarations, once the body's size
// is known: 1.375 with a 16 px body gives 22 px.
HtmlStyle fontEm(qreal em)
{
    HtmlStyle style;
    style.fontSizeEm = em;
    return style;
}

HtmlStyle aligned(Qt::Alignment alignment)
{
    HtmlStyle style;
    style.textAlign = alignment;
    return style;
}

HtmlStyle alertOf(QColor text, QColor background, QColor border)
{
    HtmlStyle style;
    style.colour = text;
    style.background = background;
    style.border = HtmlBorder{1, border};
    return style;
}

HtmlStyleSheet builtInEntries(const HtmlTheme &theme)
{
    HtmlStyle lists;
    lists.paddingInlineStart = 15;
    HtmlStyle item;
    // HtmlSides takes its values as left, right, top, bottom, so this is 5 px below each item.
    item.margin = HtmlSides{0, 0, 0, 5};
    HtmlStyle hidden;
    // htmlSheetCss writes no rule at all for a hidden entry, so the flag has no effect through the
    // CSS.
    hidden.hidden = true;
    HtmlStyle rowChild;
    // The selector ".row>*" is not a plain class, so htmlSheetCss writes this padding as a bottom
    // margin of 30 px.
    rowChild.padding.bottom = 30;
    HtmlStyle alert = alertOf(theme.primaryDark, theme.primaryLight, theme.primary);
    alert.padding = HtmlSides::all(16);
    alert.margin = HtmlSides{0, 0, 0, 16};
    // The order matters: each ".alert-…" entry follows ".alert" and replaces its colours and
    // border, while the padding and margin, which it leaves unset, still come from ".alert".
    return {
        {QStringLiteral("a"), textColour(theme.primary)},
        {QStringLiteral("ul, ol"), lists},
        {QStringLiteral("li"), item},
        {QStringLiteral(".d-none"), hidden},
        {QStringLiteral(".row>*"), rowChild},
        {QStringLiteral(".h1, h1"), fontEm(1.375)},
        {QStringLiteral(".h2, h2"), fontEm(1.325)},
        {QStringLiteral(".h3, h3"), fontEm(1.3)},
        {QStringLiteral(".h4, h4"), fontEm(1.275)},
        {QStringLiteral(".h5, h5"), fontEm(1.25)},
        {QStringLiteral(".h6, h6"), fontEm(1)},
        {QStringLiteral(".text-align-center"), aligned(Qt::AlignHCenter)},
        {QStringLiteral(".text-align-right"), aligned(Qt::AlignRight)},
        {QStringLiteral(".text-align-left"), aligned(Qt::AlignLeft)},
        {QStringLiteral(".alert"), alert},
        {QStringLiteral(".alert-success"), alertOf(QColor::fromRgba(0xFF005300), QColor::fromRgba(0xFFCCE8CC), QColor::fromRgba(0xFFB3DCB3))},
        {QStringLiteral(".alert-info"), alertOf(QColor::fromRgba(0xFF055160), QColor::fromRgba(0xFFCFF4FC), QColor::fromRgba(0xFFB6EFFB))},
        {QStringLiteral(".alert-warning"), alertOf(QColor::fromRgba(0xFF664D03), QColor::fromRgba(0xFFFFF3CD), QColor::fromRgba(0xFFFFECB5))},
        {QStringLiteral(".alert-danger"), alertOf(QColor::fromRgba(0xFF842029), QColor::fromRgba(0xFFF8D7DA), QColor::fromRgba(0xFFF5C2C7))},
        {QStringLiteral(".text-primary"), textColour(theme.primary)},
        {QStringLiteral(".text-success"), textColour(QColor::fromRgba(0xFF198754))},
        {QStringLiteral(".text-info"), textColour(QColor::fromRgba(0xFF0DCAF0))},
        {QStringLiteral(".text-warning"), textColour(QColor::fromRgba(0xFFFFC107))},
        {QStringLiteral(".text-danger"), textColour(QColor::fromRgba(0xFFDC3545))},
    };
}

// Selectors are compared as text, so "ul,ol" does not find "ul, ol". The pointer leads into
// `sheet` and holds only while that list lives unchanged.
const HtmlStyle *entryOf(const HtmlStyleSheet &sheet, const QString &selector)
{
    for (const auto &entry : sheet)
        if (entry.first == selector)
            return &entry.second;
    return nullptr;
}

QString cssColour(const QColor &colour)
{
    if (colour.alpha() == 255)
        return colour.name(QColor::HexRgb);
    // The alpha is written on the 0 to 255 scale, as the other channels are: half-transparent
    // black is "rgba(0, 0, 0, 128)".
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

QString px(qreal value) { return QString::number(value, 'g', 6) + QStringLiteral("px"); }

// Only horizontal flags count, tested in this order; no flag, or vertical ones alone, gives
// "left".
QString alignmentName(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignRight)
        return QStringLiteral("right");
    if (alignment & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (alignment & Qt::AlignJustify)
        return QStringLiteral("justify");
    return QStringLiteral("left");
}

void addSides(QStringList &out, const char *property, const HtmlSides &sides)
{
    // An unset side writes nothing and leaves the matter to other rules, whereas a side set to 0
    // writes "0px" and overrides them.
    const auto add = [&](const char *side, const std::optional<qreal> &value) {
        if (value)
            out.append(QStringLiteral("%1-%2: %3").arg(QLatin1String(property), QLatin1String(side), px(*value)));
    };
    add("top", sides.top);
    add("right", sides.right);
    add("bottom", sides.bottom);
    add("left", sides.left);
}

// The properties Qt draws on any block: everything but padding, border and hiding.
QStringList blockDeclarations(const HtmlStyle &style, qreal bodyPx, bool paddingAsMargin)
{
    // With `paddingAsMargin`, a side's padding takes the place of its margin and is not added to
    // it: a bottom padding of 30 over a bottom margin of 5 gives 30. A pixel font size takes
    // precedence over an em one.
    QStringList out;
    if (style.colour)
        out.append(QStringLiteral("color: ") + cssColour(*style.colour));
    if (style.background)
        out.append(QStringLiteral("background-color: ") + cssColour(*style.background));
    // Without a border or a fill, a padding looks as a margin of the same side does.
    addSides(out, "margin", paddingAsMargin ? style.padding.over(style.margin) : style.margin);
    // Qt reads a font size only in whole pixels.
    if (style.fontSizePx)
        out.append(QStringLiteral("font-size: %1px").arg(qRound(*style.fontSizePx)));
    else if (style.fontSizeEm)
        out.append(QStringLiteral("font-size: %1px").arg(qRound(*style.fontSizeEm * bodyPx)));
    if (style.lineHeight)
        out.append(QStringLiteral("line-height: %1%").arg(qRound(*style.lineHeight * 100)));
    if (style.textAlign)
        out.append(QStringLiteral("text-align: ") + alignmentName(*style.textAlign));
    return out;
}

// The part of a style that htmlSheetCss gives to table cells only; together with blockDeclarations
// it covers the boxed style without writing the padding twice.
QStringList boxDeclarations(const HtmlStyle &style)
{
    QStringList out;
    addSides(out, "padding", style.padding);
    if (style.border)
        out.append(QStringLiteral("border: %1 solid %2").arg(px(style.border->width), cssColour(style.border->colour)));
    return out;
}

void addRule(QString &css, const QString &selector, const QStringList &declarations)
{
    // A style that sets nothing for this rule, such as an empty override, leaves no empty braces
    // in the sheet.
    if (declarations.isEmpty())
        return;
    css += selector + QStringLiteral(" { ") + declarations.join(QStringLiteral("; ")) + QStringLiteral(" }\n");
}

}  // namespace

// The class names of a selector made only of single classes (".a, .b"); none for any other selector.
std::optional<QStringList> simpleClasses(const QString &selector)
{
    static const QRegularExpression single(QStringLiteral("^\\.([A-Za-z0-9_-]+)$"));
    QStringList names;
    for (const QString &part : selector.split(QLatin1Char(','))) {
        const QRegularExpressionMatch match = single.match(part.trimmed());
        // One part that is more than a class rejects the whole list: ".a, .b" gives "a" and "b",
        // but ".h1, h1" gives none.
        if (!match.hasMatch())
            return std::nullopt;
        names.append(match.captured(1));
    }
    return names;
}

// A background alone does not count, since blockDeclarations already writes it for any block. A
// padding counts even when its value is 0, as long as a side is set.
bool drawsABox(const HtmlStyle &style) { return style.padding.any() || style.border.has_value(); }

// Merges side by side according to whether a value is set, not to its size: a 0 here replaces a 16
// in `base`.
HtmlSides HtmlSides::over(const HtmlSides &base) const
{
    return {left ? left : base.left, right ? right : base.right, top ? top : base.top, bottom ? bottom : base.bottom};
}

HtmlStyle HtmlStyle::over(const HtmlStyle &base) const
{
    HtmlStyle out = base;
    if (colour)
        out.colour = colour;
    if (background)
        out.background = background;
    out.margin = margin.over(base.margin);
    out.padding = padding.over(base.padding);
    if (paddingInlineStart)
        out.paddingInlineStart = paddingInlineStart;
    if (border)
        out.border = border;
    // Both units are taken over together. If only the em size were copied over a base of 14 px,
    // the old pixel size would remain and blockDeclarations would prefer it.
    if (fontSizePx || fontSizeEm) {
        out.fontSizePx = fontSizePx;
        out.fontSizeEm = fontSizeEm;
    }
    if (lineHeight)
        out.lineHeight = lineHeight;
    if (textAlign)
        out.textAlign = textAlign;
    // The flag has no unset state, so a style laid over a hidden one cannot show it again.
    out.hidden = hidden || base.hidden;
    return out;
}

HtmlTheme HtmlTheme::current()
{
    const SkinValues &skin = Skin::current().values();
    const QColor primary = skin.accent;
    // `share` is the accent's part and the rest comes from `with`: a channel of 200 becomes 110 at
    // 0.55 with black, and about 245 at 0.18 with white. The result is opaque whatever the
    // accent's alpha.
    const auto blend = [&](const QColor &with, qreal share) {
        return QColor::fromRgbF(primary.redF() * share + with.redF() * (1 - share),
                                primary.greenF() * share + with.greenF() * (1 - share),
                                primary.blueF() * share + with.blueF() * (1 - share));
    };
    return HtmlTheme{skin.text, primary, blend(Qt::black, 0.55), blend(Qt::white, 0.18)};
}

// Arguments left out stay unset, so buildHtmlStyleSheet fills them from its own body defaults.
HtmlStyleSheet htmlBodyStyle(std::optional<QColor> colour, std::optional<qreal> fontSizePx, std::optional<qreal> lineHeight)
{
    HtmlStyle body;
    body.colour = colour;
    body.fontSizePx = fontSizePx;
    body.lineHeight = lineHeight;
    return {{QStringLiteral("body"), body}};
}

HtmlStyleSheet buildHtmlStyleSheet(const std::optional<HtmlStyleSheet> &styles, const HtmlTheme &theme)
{
    HtmlStyle body;
    body.margin = HtmlSides::all(0);
    body.colour = theme.bodyText;
    body.lineHeight = kBodyLineHeight;
    HtmlStyleSheet sheet = builtInEntries(theme);
    if (styles) {
        for (const auto &[selector, style] : *styles) {
            if (selector == QLatin1String("body")) {
                // The body is merged property by property, so a caller who sets only a font size
                // keeps the theme's text colour and the line height. Several body entries add up,
                // the later ones winning.
                body = style.over(body);
                continue;
            }
            // Any other selector replaces the built-in entry whole, in its old place: an "a" entry
            // with only a margin loses the theme's link colour. A selector spelled differently is
            // appended, after the built-in ones.
            auto same = std::find_if(sheet.begin(), sheet.end(), [&](const auto &entry) { return entry.first == selector; });
            if (same != sheet.end())
                same->second = style;
            else
                sheet.append({selector, style});
        }
    }
    sheet.append({QStringLiteral("body"), body});
    return sheet;
}

namespace {

// What a fragment's elements can be matched by, read in one pass over it: the tag names (in lower case) and
// every word inside its tags, among which is each class an element names.
struct FragmentNames {
    QSet<QString> tags;
    QSet<QStringView> words;  // views into the fragment
};

// These must stay the characters that simpleClasses and selectorMayMatch accept in a name. Were
// the fragment cut into words differently from the selectors, a rule that is needed could be
// dropped.
bool isNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
}

// For `<p class="alert note">` this gives the tag "p" and the words "p", "class", "alert" and
// "note". The words point into `fragment`, which must outlive the result unchanged.
FragmentNames namesIn(const QString &fragment)
{
    FragmentNames names;
    const qsizetype size = fragment.size();
    // Classes are only named inside tags: the text between them is skipped. A quote inside a tag keeps it
    // open past a ">" until the quote closes; a stray one only keeps more words.
    bool inTag = false;
    QChar quote;
    for (qsizetype at = 0; at < size;) {
        const QChar c = fragment.at(at);
        if (!inTag) {
            at = fragment.indexOf(QLatin1Char('<'), at);
            if (at < 0)
                break;
            inTag = true;
            ++at;
            continue;
        }
        if (!isNameCharacter(c)) {
            if (!quote.isNull()) {
                // Only the same kind of quote closes it, so the apostrophe and the ">" in
                // `title="it's > 1"` leave the tag open.
                if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'>') {
                inTag = false;
            }
            ++at;
            continue;
        }
        const qsizetype start = at;
        while (at < size && isNameCharacter(fragment.at(at)))
            ++at;
        const QStringView word = QStringView(fragment).mid(start, at - start);
        names.words.insert(word);
        // Only a word right after "<" is a tag name; in "</p>" the slash comes between, and the
        // opening tag has already given the name.
        if (start > 0 && fragment.at(start - 1) == QLatin1Char('<'))
            names.tags.insert(word.toString().toLower());
    }
    return names;
}

// Whether a rule of `selector` may match an element of the fragment: false only when every selector of the
// list starts with a tag or class the fragment never names.
bool selectorMayMatch(const QString &selector, const FragmentNames &names)
{
    // Just the first name of each part is read, which is enough to rule it out: ".row>*" needs the
    // word "row", whatever follows.
    static const QRegularExpression firstName(QStringLiteral("^\\s*([.]?)([A-Za-z0-9_-]+)"));
    for (const QString &part : selector.split(QLatin1Char(','))) {
        const QRegularExpressionMatch match = firstName.match(part);
        // A part that starts with neither a tag nor a class, such as "*", cannot be ruled out, so
        // its rule is kept.
        if (!match.hasMatch())
            return true;
        const QString name = match.captured(2);
        // Tags are compared in lower case, as namesIn stores them; classes must match in case too.
        if (match.captured(1).isEmpty() ? names.tags.contains(name.toLower()) : names.words.contains(QStringView(name)))
            return true;
    }
    return false;
}

}  // namespace

QString htmlSheetCss(const HtmlStyleSheet &sheet, qreal basePx, const QString *fragment)
{
    const HtmlStyle *body = entryOf(sheet, QStringLiteral("body"));
    // A pixel size on the body replaces `basePx` as the size that em values multiply.
    const qreal bodyPx = body && body->fontSizePx ? *body->fontSizePx : basePx;
    QString css;
    // Without a fragment there are no names to test against, and every entry that is not hidden is
    // considered.
    const std::optional<FragmentNames> names = fragment ? std::optional(namesIn(*fragment)) : std::nullopt;
    for (const auto &[selector, style] : sheet) {
        if (style.hidden)
            continue;
        // Qt tries every rule on every element: one that can match nothing in the fragment is left out.
        if (names && selector != QLatin1String("body") && !selectorMayMatch(selector, *names))
            continue;
        const std::optional<QStringList> classes = simpleClasses(selector);
        // Only plain classes can be rewritten as "td.name" selectors, so a padding under any other
        // selector stays a margin and its border is not written.
        const bool boxed = classes && drawsABox(style);
        addRule(css, selector, blockDeclarations(style, bodyPx, !boxed));
        if (!boxed)
            continue;
        // For ".alert" the colours and margin go under ".alert", and the 16 px padding and the
        // border under "td.alert".
        QStringList cells;
        for (const QString &name : *classes)
            cells.append(QStringLiteral("td.") + name);
        addRule(css, cells.join(QStringLiteral(", ")), boxDeclarations(style));
    }
    return css;
}

// The indentation never appears in the CSS; HtmlContentView sets it on the document instead. The
// built-in entry gives 15, and a caller's "ul, ol" entry without a paddingInlineStart gives none,
// which leaves the document's indent width as it was.
std::optional<qreal> htmlListIndent(const HtmlStyleSheet &sheet)
{
    const HtmlStyle *lists = entryOf(sheet, QStringLiteral("ul, ol"));
    return lists ? lists->paddingInlineStart : std::nullopt;
}

}  // namespace mirrow::app
