// The fragment's rewrite for Qt's renderer: the hidden classes' elements left out, the boxed classes'
// elements set in one-cell tables, all inside a <body>.
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include "html_content_view_style.h"
#include "html_sheet_classes.h"

namespace mirrow::app {
namespace {

struct ClassRoles {
    QSet<QString> hidden;
    QSet<QString> boxed;
};

ClassRoles classRoles(const HtmlStyleSheet &sheet)
{
    ClassRoles roles;
    for (const auto &[selector, style] : sheet) {
        const std::optional<QStringList> classes = simpleClasses(selector);
        if (!classes)
            continue;
        for (const QString &name : *classes) {
            if (style.hidden)
                roles.hidden.insert(name);
            else if (drawsABox(style))
                roles.boxed.insert(name);
        }
    }
    return roles;
}

// Elements that have no end tag.
bool isVoidElement(const QString &name)
{
    static const QSet<QString> names{QStringLiteral("area"), QStringLiteral("base"),  QStringLiteral("br"),
                                     QStringLiteral("col"),  QStringLiteral("embed"), QStringLiteral("hr"),
                                     QStringLiteral("img"),  QStringLiteral("input"), QStringLiteral("link"),
                                     QStringLiteral("meta"), QStringLiteral("source"), QStringLiteral("track"),
                                     QStringLiteral("wbr")};
    return names.contains(name);
}

// Where "class" (in any case) stands at or after `from`, or -1. Only a "c" or "C" folds to "c": the
// rest is compared only there, not at every character of the tag.
qsizetype nextClassWord(QStringView attributes, qsizetype from)
{
    for (qsizetype at = from; at + 5 <= attributes.size(); ++at) {
        if ((attributes.at(at).unicode() | 0x20) == u'c' &&
            attributes.mid(at, 5).compare(QLatin1String("class"), Qt::CaseInsensitive) == 0)
            return at;
    }
    return -1;
}

// The classes of a tag's attributes, and where its class attribute stands in them.
QStringList classesOf(QStringView attributes, qsizetype *start = nullptr, qsizetype *length = nullptr)
{
    const qsizetype size = attributes.size();
    for (qsizetype at = nextClassWord(attributes, 0); at >= 0; at = nextClassWord(attributes, at + 5)) {
        // Only the attribute itself, not a part of another name or value ("subclass", "data-class").
        if (at > 0 && !attributes.at(at - 1).isSpace())
            continue;
        qsizetype i = at + 5;
        while (i < size && attributes.at(i).isSpace())
            ++i;
        if (i >= size || attributes.at(i) != u'=')
            continue;
        ++i;
        while (i < size && attributes.at(i).isSpace())
            ++i;
        qsizetype valueStart = i;
        qsizetype valueEnd = i;
        qsizetype attributeEnd = i;
        if (i < size && (attributes.at(i) == u'"' || attributes.at(i) == u'\'')) {
            const qsizetype close = attributes.indexOf(attributes.at(i), i + 1);
            if (close < 0)
                return {};
            valueStart = i + 1;
            valueEnd = close;
            attributeEnd = close + 1;
        } else {
            while (valueEnd < size && !attributes.at(valueEnd).isSpace() && attributes.at(valueEnd) != u'/')
                ++valueEnd;
            attributeEnd = valueEnd;
        }
        if (start)
            *start = at - (at > 0 ? 1 : 0);
        if (length)
            *length = attributeEnd - *start;
        return attributes.mid(valueStart, valueEnd - valueStart).toString().simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return {};
}

// One tag of a fragment: a comment (no name), a start tag or an end tag, from its "<" to after its ">".
struct HtmlTag {
    qsizetype start = 0;
    qsizetype end = 0;
    bool closing = false;
    QStringView name;
    QStringView attributes;
};

bool isNameStart(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isNameChar(QChar c) { return isNameStart(c) || (c >= u'0' && c <= u'9'); }

// The next tag at or after `from`; none when the rest is text (a "<" that opens no tag stays text).
std::optional<HtmlTag> nextTag(const QString &html, qsizetype from)
{
    const qsizetype size = html.size();
    for (qsizetype i = html.indexOf(QLatin1Char('<'), from); i >= 0; i = html.indexOf(QLatin1Char('<'), i + 1)) {
        HtmlTag tag;
        tag.start = i;
        if (QStringView(html).mid(i, 4) == u"<!--") {
            const qsizetype close = html.indexOf(QLatin1String("-->"), i + 4);
            if (close < 0)
                return std::nullopt;
            tag.end = close + 3;
            return tag;
        }
        qsizetype j = i + 1;
        if (j < size && html.at(j) == u'/') {
            tag.closing = true;
            ++j;
        }
        if (j >= size || !isNameStart(html.at(j)))
            continue;
        const qsizetype nameStart = j;
        while (j < size && isNameChar(html.at(j)))
            ++j;
        tag.name = QStringView(html).mid(nameStart, j - nameStart);
        const qsizetype attributesStart = j;
        QChar quote;
        while (j < size && (!quote.isNull() || html.at(j) != u'>')) {
            const QChar c = html.at(j);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            }
            ++j;
        }
        if (j >= size)
            return std::nullopt;
        tag.attributes = QStringView(html).mid(attributesStart, j - attributesStart);
        tag.end = j + 1;
        return tag;
    }
    return std::nullopt;
}

struct OpenElement {
    QString name;
    bool boxed = false;
};

}  // namespace

QString prepareHtmlFragment(const QString &html, const HtmlStyleSheet &sheet)
{
    static const QRegularExpression bodyTag(QStringLiteral("<body[\\s>]"), QRegularExpression::CaseInsensitiveOption);
    const ClassRoles roles = classRoles(sheet);

    QString out;
    out.reserve(html.size() + 64);
    QList<OpenElement> open;
    // While an element of a hidden class is open: its name and how deep the same name nests inside it.
    QString skipping;
    int skipDepth = 0;
    qsizetype at = 0;
    while (const std::optional<HtmlTag> tag = nextTag(html, at)) {
        const QString name = tag->name.toString().toLower();
        const bool closing = tag->closing;
        const QStringView attributes = tag->attributes;
        const bool selfClosing = attributes.endsWith(QLatin1Char('/'));
        const QStringView whole = QStringView(html).mid(tag->start, tag->end - tag->start);
        if (!skipping.isEmpty()) {
            if (name == skipping && !isVoidElement(name) && !selfClosing)
                skipDepth += closing ? -1 : 1;
            if (skipDepth == 0)
                skipping.clear();
            at = tag->end;
            continue;
        }
        out += QStringView(html).mid(at, tag->start - at);
        at = tag->end;
        if (name.isEmpty()) {  // a comment
            out += whole;
            continue;
        }
        if (closing) {
            const auto found = std::find_if(open.rbegin(), open.rend(), [&](const OpenElement &e) { return e.name == name; });
            if (found == open.rend()) {
                out += whole;
                continue;
            }
            // Elements left open inside it end with it, as a browser ends them.
            while (!open.isEmpty()) {
                const OpenElement last = open.takeLast();
                out += QLatin1String("</");
                out += last.name;
                out += QLatin1Char('>');
                if (last.boxed)
                    out += QStringLiteral("</td></tr></table>");
                if (last.name == name)
                    break;
            }
            continue;
        }
        qsizetype classStart = 0;
        qsizetype classLength = 0;
        const QStringList classes = classesOf(attributes, &classStart, &classLength);
        const bool hidden = std::any_of(classes.begin(), classes.end(), [&](const QString &c) { return roles.hidden.contains(c); });
        if (hidden) {
            if (!isVoidElement(name) && !selfClosing) {
                skipping = name;
                skipDepth = 1;
            }
            continue;
        }
        const bool isVoid = isVoidElement(name) || selfClosing;
        const bool boxed = !isVoid && name != QLatin1String("td") && name != QLatin1String("th") &&
                           name != QLatin1String("tr") && name != QLatin1String("body") && name != QLatin1String("html") &&
                           std::any_of(classes.begin(), classes.end(), [&](const QString &c) { return roles.boxed.contains(c); });
        if (boxed) {
            const QString names = classes.join(QLatin1Char(' ')).toHtmlEscaped();
            out += QStringLiteral("<table class=\"%1\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" "
                                  "style=\"border-collapse: collapse\"><tr><td class=\"%1\">")
                       .arg(names);
            // The element keeps its other attributes; its classes now belong to its box.
            out += QLatin1Char('<') + name + attributes.toString().remove(classStart, classLength) + QLatin1Char('>');
        } else {
            out += whole;
        }
        if (!isVoid)
            open.append({name, boxed});
    }
    if (skipping.isEmpty())
        out += QStringView(html).mid(at);
    while (!open.isEmpty()) {
        const OpenElement last = open.takeLast();
        if (last.boxed)
            out += QStringLiteral("</") + last.name + QStringLiteral("></td></tr></table>");
    }
    if (!bodyTag.match(out).hasMatch())
        out = QStringLiteral("<body>") + out + QStringLiteral("</body>");
    return out;
}

}  // namespace mirrow::app
