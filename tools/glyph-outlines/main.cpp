// Prints the outlines of a few glyphs of font files as a C++ table, for what the program draws before its
// font system is up: the splash's numerals and the app bar's icons. Outlines are in thousandths of an em,
// x to the right of the glyph's origin and y down from its baseline.
//
//   glyph-outlines -o TABLE_FILE NAME FONT_FILE CHARACTERS [NAME FONT_FILE CHARACTERS ...]
//
// CHARACTERS is literal text ("0123456789%") or code points written U+E5C4,U+F063.
#include <QGuiApplication>
#include <QSaveFile>
#include <QPainterPath>
#include <QRawFont>
#include <QStringList>
#include <QTextStream>

#include <cmath>
#include <cstdio>

namespace {

constexpr qreal kUnitsPerEm = 1000;

QList<char32_t> charactersOf(const QString &spec)
{
    QList<char32_t> out;
    if (spec.startsWith(QLatin1String("U+"))) {
        for (const QString &code : spec.split(QLatin1Char(',')))
            out.append(char32_t(code.mid(2).toUInt(nullptr, 16)));
        return out;
    }
    for (const char32_t c : spec.toUcs4())
        out.append(c);
    return out;
}

QString number(qreal value) { return QString::number(qRound(value)); }

QString pathText(const QPainterPath &path)
{
    QString out;
    // The letter before each point, by element type: move, line, a curve's first control point, its others.
    constexpr char kCommands[] = {'M', 'L', 'C', ' '};
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        out += QLatin1Char(kCommands[e.type]);
        out += number(e.x) + QLatin1Char(' ') + number(e.y);
    }
    return out;
}

bool printFace(QTextStream &out, const QString &name, const QString &file, const QString &spec)
{
    QRawFont font(file, kUnitsPerEm, QFont::PreferNoHinting);
    if (!font.isValid()) {
        std::fprintf(stderr, "glyph-outlines: cannot read %s\n", qPrintable(file));
        return false;
    }
    out << "// " << font.familyName() << " " << font.styleName() << "\n";
    out << "constexpr GlyphOutline " << name << "Glyphs[] = {\n";
    for (const char32_t c : charactersOf(spec)) {
        const QList<quint32> indexes = font.glyphIndexesForString(QString::fromUcs4(&c, 1));
        if (indexes.size() != 1 || indexes.first() == 0) {
            std::fprintf(stderr, "glyph-outlines: %s has no glyph for U+%04X\n", qPrintable(file), unsigned(c));
            return false;
        }
        const QList<QPointF> advances = font.advancesForGlyphIndexes(indexes);
        out << "    {0x" << QString::number(uint(c), 16).toUpper() << ", " << number(advances.first().x()) << ", \""
            << pathText(font.pathForGlyph(indexes.first())) << "\"},\n";
    }
    out << "};\n";
    out << "constexpr OutlineFace " << name << "{" << number(font.ascent()) << ", " << number(font.descent()) << ", "
        << name << "Glyphs};\n\n";
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    // Font files are read through the platform's font engine, which needs a GUI application; none is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(3);
    if (QCoreApplication::arguments().value(1) != QLatin1String("-o") || arguments.isEmpty() || arguments.size() % 3 != 0) {
        std::fputs("usage: glyph-outlines -o TABLE_FILE NAME FONT_FILE CHARACTERS [NAME FONT_FILE CHARACTERS ...]\n",
                   stderr);
        return 2;
    }
    QString table;
    QTextStream out(&table);
    out << "// Made by tools/glyph-outlines; run it again (see glyph_outlines.h) rather than editing this.\n\n";
    for (qsizetype i = 0; i < arguments.size(); i += 3)
        if (!printFace(out, arguments[i], arguments[i + 1], arguments[i + 2]))
            return 1;
    out.flush();
    QSaveFile file(QCoreApplication::arguments().value(2));
    if (!file.open(QIODevice::WriteOnly) || file.write(table.toUtf8()) < 0 || !file.commit()) {
        std::fprintf(stderr, "glyph-outlines: cannot write %s\n", qPrintable(file.fileName()));
        return 1;
    }
    return 0;
}
