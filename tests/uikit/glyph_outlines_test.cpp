#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include "ui/loading/loading_bar.h"
#include "ui/shell/skin/glyph_outlines.h"
#include "ui/shell/skin/icon_font.h"

namespace mirrow::test {
namespace {

constexpr const char *kNumeralsFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char *kIconsFile = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
constexpr QSize kCanvas(96, 40);
// Outlines are unhinted, a font's drawing may be hinted: their ink may differ by about a pixel at an edge.
constexpr int kEdgeTolerance = 1;  // px

QImage canvas()
{
    QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The box around the pixels that are more than a quarter covered.
QRect inkBox(const QImage &image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 64)
                box |= QRect(x, y, 1, 1);
    return box;
}

QFont fontFromFile(const char *file, int pixelSize)
{
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    QFont font(QFontDatabase::applicationFontFamilies(id).value(0));
    font.setPixelSize(pixelSize);
    font.setBold(QString::fromLatin1(file).contains(QLatin1String("Bold")));
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

void expectSameInk(const QImage &outlined, const QImage &drawn)
{
    const QRect a = inkBox(outlined);
    const QRect b = inkBox(drawn);
    ASSERT_FALSE(a.isEmpty()) << "the outline painted nothing";
    ASSERT_FALSE(b.isEmpty());
    EXPECT_NEAR(a.left(), b.left(), kEdgeTolerance);
    EXPECT_NEAR(a.right(), b.right(), kEdgeTolerance);
    EXPECT_NEAR(a.top(), b.top(), kEdgeTolerance);
    EXPECT_NEAR(a.bottom(), b.bottom(), kEdgeTolerance);
}

// The splash paints its numerals from the table; they must land where the font itself would put them, at
// the size asked, the right way up and centred the same way.
TEST(GlyphOutlinesTest, NumeralsLandWhereTheFontDrawsThem)
{
    if (!QFile::exists(QString::fromLatin1(kNumeralsFile)))
        GTEST_SKIP() << "DejaVu Sans Bold is not installed";
    struct Case {
        const char *text;
        int pixelSize;
    };
    for (const Case c : {Case{"0%", 12}, Case{"100%", 12}, Case{"47%", 24}, Case{"1234567890", 16}}) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        QImage outlined = canvas();
        {
            QPainter painter(&outlined);
            ASSERT_TRUE(app::paintOutlinedText(painter, outlined.rect(), app::splashNumeralsFace(), text, c.pixelSize,
                                               Qt::black));
        }
        QImage drawn = canvas();
        {
            QPainter painter(&drawn);
            painter.setFont(fontFromFile(kNumeralsFile, c.pixelSize));
            painter.setPen(Qt::black);
            painter.drawText(QRectF(drawn.rect()), Qt::AlignCenter, text);
        }
        expectSameInk(outlined, drawn);
    }
}

TEST(GlyphOutlinesTest, AppBarIconsMatchTheIconFont)
{
    if (!QFile::exists(QString::fromLatin1(kIconsFile)))
        GTEST_SKIP() << "the Material Icons font is not installed";
    constexpr int kIconPixels = 24;
    for (const char32_t icon : {app::icons::kBack, app::icons::kHostWarning, app::icons::kHostTest}) {
        SCOPED_TRACE(QString::number(uint(icon), 16).toStdString());
        const QImage outlined = app::iconPixmap(icon, kIconPixels, Qt::black).toImage();
        QImage drawn(outlined.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            painter.setFont(app::iconFont(app::IconFontFamily::MaterialIcons, kIconPixels));
            painter.setPen(Qt::black);
            const char32_t code = app::iconGlyph(icon).fontCode;
            painter.drawText(QRectF(0, 0, kIconPixels, kIconPixels), Qt::AlignCenter, QString::fromUcs4(&code, 1));
        }
        expectSameInk(outlined, drawn);
    }
}

// The other icons are painted from the icon fonts' files, beside the font database: they must land where a
// QFont of the same font puts them, at every size the pages use, for both icon fonts.
TEST(GlyphOutlinesTest, IconsFromTheFontFilesLandWhereTheFontSystemDrawsThem)
{
    if (!QFile::exists(QString::fromLatin1(kIconsFile)))
        GTEST_SKIP() << "the Material Icons font is not installed";
    struct Case {
        char32_t icon;
        int pixelSize;
    };
    using namespace app::icons;
    for (const Case c : {Case{kClose, 18}, Case{kMenu, 24}, Case{kSearch, 22}, Case{kChevronRight, 25},
                         Case{kConnectionFallback, 80}, Case{kVipBadge, 20}, Case{kFreeBadge, 28}}) {
        SCOPED_TRACE(QString::number(uint(c.icon), 16).toStdString());
        const app::IconGlyph glyph = app::iconGlyph(c.icon);
        if (!app::iconFontAvailable(glyph.font))
            GTEST_SKIP() << "an icon font is not installed";
        const QImage fromFile = app::iconPixmap(c.icon, c.pixelSize, Qt::black).toImage();
        QImage drawn(fromFile.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            painter.setFont(app::iconFont(glyph.font, c.pixelSize));
            painter.setPen(Qt::black);
            painter.drawText(QRectF(0, 0, c.pixelSize, c.pixelSize), Qt::AlignCenter,
                             QString::fromUcs4(&glyph.fontCode, 1));
        }
        expectSameInk(fromFile, drawn);
    }
}

TEST(GlyphOutlinesTest, TextWithoutOutlinesIsLeftToTheFontSystem)
{
    // A translated percentage ("50 %", another script's digits) has characters the table lacks.
    for (const char *text : {"50 %", "٥٠٪", "Loading"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(app::outlineText(app::splashNumeralsFace(), QString::fromUtf8(text), 12).has_value());
        QImage image = canvas();
        QPainter painter(&image);
        EXPECT_FALSE(app::paintOutlinedText(painter, image.rect(), app::splashNumeralsFace(), QString::fromUtf8(text),
                                            12, Qt::black));
        painter.end();
        EXPECT_TRUE(inkBox(image).isEmpty()) << "nothing is painted when the outlines cannot set the text";
    }

    // The bar still shows such a text, through the text font.
    app::LoadingBar bar(Qt::green, Qt::black);
    bar.resize(kCanvas.width(), bar.sizeHint().height());
    bar.setProgress(app::LoadingBar::kMaximum / 2, QStringLiteral("Loading"));
    QImage shown(bar.size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    bar.render(&shown);
    EXPECT_FALSE(inkBox(shown).isEmpty());
    EXPECT_EQ(bar.text(), "Loading");
    EXPECT_EQ(bar.value(), app::LoadingBar::kMaximum / 2);
}

}  // namespace
}  // namespace mirrow::test
