// Icons drawn at the size they are painted at: a button painted at changing sizes puts nothing in Qt's pixmap
// cache, and the icon comes at the size and density asked, drawn.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmapCache>
#include <QToolButton>
#include <functional>

#include "core/pictures/picture_icon.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/widgets/icon_engine.h"

namespace mirrow::test {
namespace {

struct IconCase {
    const char *name;
    std::function<QIcon()> make;
};

QPixmap picture()
{
    // A picture drawn for a high-density screen, as the tab bar's are.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::red);
    pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

// A vector picture as the app keeps its own icon: the file's bytes, decoded for the size asked.
QByteArray vectorPicture()
{
    return QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">"
                             "<circle cx=\"12\" cy=\"12\" r=\"11\" fill=\"#2F6BFF\"/></svg>");
}

const IconCase kIconCases[] = {
    {"AppIcon", [] { return app::glyphIcon(app::icons::kMenu, Qt::white); }},
    {"FontGlyph", [] { return app::glyphIcon(app::IconGlyph{app::IconFontFamily::MaterialIcons, 0xE8F4}, Qt::black); }},
    {"Picture", [] { return app::pictureIcon(picture()); }},
    {"EncodedPicture", [] { return app::encodedPictureIcon(vectorPicture()); }},
};

class IconEngineTest : public ::testing::TestWithParam<IconCase> {};

bool drawn(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

// A cache just big enough for one sentinel: anything a painted button adds pushes the sentinel out.
TEST_P(IconEngineTest, PaintingAtChangingSizesLeavesThePixmapCacheAlone)
{
    const int limit = QPixmapCache::cacheLimit();
    QPixmapCache::clear();
    QPixmap sentinel(64, 64);
    sentinel.fill(Qt::blue);
    QPixmapCache::setCacheLimit(17);  // KB; the sentinel takes 16
    const QPixmapCache::Key key = QPixmapCache::insert(sentinel);
    {
        QToolButton button;
        button.setAutoRaise(true);
        button.setIcon(GetParam().make());
        for (int side : {16, 24, 31, 40}) {
            button.setIconSize(QSize(side, side));
            button.resize(side + 8, side + 8);
            button.grab();
        }
    }
    QPixmap found;
    EXPECT_TRUE(QPixmapCache::find(key, &found));
    QPixmapCache::setCacheLimit(limit);
    QPixmapCache::clear();
}

TEST_P(IconEngineTest, ComesAtTheSizeAndDensityAsked)
{
    const QIcon icon = GetParam().make();
    for (const qreal ratio : {1.0, 2.0}) {
        const QPixmap pixmap = icon.pixmap(QSize(24, 24), ratio);
        EXPECT_EQ(pixmap.size(), QSize(24, 24) * ratio) << ratio;
        EXPECT_EQ(pixmap.devicePixelRatio(), ratio);
        EXPECT_TRUE(drawn(pixmap)) << ratio;
    }
    EXPECT_TRUE(drawn(icon.pixmap(QSize(24, 24), 1.0, QIcon::Disabled)));
}

// The vector picture is drawn at the size asked, not scaled from a raster made at some other size: at a large
// size its edge is as smooth as at a small one, its disc filling the square.
TEST(EncodedPictureIcon, DrawsTheVectorAtTheSizeAskedAndNothingForUnreadableBytes)
{
    const QIcon icon = app::encodedPictureIcon(vectorPicture());
    for (const int side : {16, 256}) {
        const QImage image = icon.pixmap(QSize(side, side), 1.0).toImage();
        ASSERT_EQ(image.size(), QSize(side, side));
        EXPECT_GT(qAlpha(image.pixel(side / 2, side / 2)), 250) << side;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << side << ": the corner lies outside the disc";
    }
    EXPECT_TRUE(app::encodedPictureIcon(QByteArray()).isNull());
    EXPECT_FALSE(drawn(app::encodedPictureIcon(QByteArrayLiteral("not a picture")).pixmap(QSize(24, 24), 1.0)));
}

INSTANTIATE_TEST_SUITE_P(Icons, IconEngineTest, ::testing::ValuesIn(kIconCases),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace mirrow::test
