// Icons drawn at the size they are painted at: a button painted at changing sizes puts nothing in Qt's pixmap
// cache, and the icon comes at the size and density asked, drawn.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmapCache>
#include <QToolButton>
#include <functional>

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

const IconCase kIconCases[] = {
    {"AppIcon", [] { return app::glyphIcon(app::icons::kMenu, Qt::white); }},
    {"FontGlyph", [] { return app::glyphIcon(app::IconGlyph{app::IconFontFamily::MaterialIcons, 0xE8F4}, Qt::black); }},
    {"Picture", [] { return app::pictureIcon(picture()); }},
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

INSTANTIATE_TEST_SUITE_P(Icons, IconEngineTest, ::testing::ValuesIn(kIconCases),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace mirrow::test
