#include "ui/shell/skin/picture_cache.h"

#include <gtest/gtest.h>

#include <QDir>
#include <sys/stat.h>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <functional>

#include "support/run_task.h"
#include "ui/shell/skin/assets.h"

namespace mirrow::test {
namespace {

using app::assets::PictureCache;
using app::assets::PictureKey;
using app::assets::PictureRequest;

const QString kLogo = QStringLiteral("assets/images/alias/mirrow/logo.png");
const QString kBackground = QStringLiteral("assets/images/themes/quenlark/background_plain.jpg");
const QSize kLogoBox(340, 153);

// Drawn pictures go to a folder of the case's own, removed with it.
class PictureFolder {
public:
    PictureFolder() { app::assets::setPictureFolder(path()); }
    ~PictureFolder() { app::assets::setPictureFolder(std::nullopt); }
    QString path() const { return m_dir.path() + QStringLiteral("/pictures"); }
    PictureCache cache() const { return PictureCache(path()); }

private:
    QTemporaryDir m_dir;
};

QByteArray assetBytes(const QString &assetPath)
{
    QFile file(app::assets::locate(assetPath).value_or(QString()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

PictureKey keyOf(const PictureRequest &request)
{
    return PictureKey::of(request.assetPath, assetBytes(request.assetPath),
                          request.size * request.devicePixelRatio, request.devicePixelRatio, request.cover);
}

// What the page shows for a request after the pictures were drawn ahead.
QImage drawnAhead(const PictureRequest &request)
{
    runTask(app::assets::drawAhead({request}));
    return app::assets::pixmap(request.assetPath, request.size, request.devicePixelRatio, request.cover)
        .toImage();
}

QImage solid(const QSize &pixels, QColor colour)
{
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.fill(colour);
    return picture;
}

// Sampled on a grid, each channel within a small tolerance: the same picture, not a pixel compare.
::testing::AssertionResult looksAlike(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure()
               << "sizes " << a.width() << "x" << a.height() << " and " << b.width() << "x" << b.height();
    constexpr int kSteps = 7;
    constexpr int kTolerance = 3;
    bool inked = false;
    for (int i = 0; i < kSteps; ++i)
        for (int j = 0; j < kSteps; ++j) {
            const QPoint at(a.width() * (2 * i + 1) / (2 * kSteps), a.height() * (2 * j + 1) / (2 * kSteps));
            const QRgb pa = a.pixel(at);
            const QRgb pb = b.pixel(at);
            inked = inked || qAlpha(pa) > 0;
            const int channels[][2] = {{qRed(pa), qRed(pb)},
                                       {qGreen(pa), qGreen(pb)},
                                       {qBlue(pa), qBlue(pb)},
                                       {qAlpha(pa), qAlpha(pb)}};
            for (const auto &channel : channels)
                if (std::abs(channel[0] - channel[1]) > kTolerance)
                    return ::testing::AssertionFailure()
                           << "pixel (" << at.x() << "," << at.y() << ") " << std::hex << pa << " vs " << pb;
        }
    if (!inked)
        return ::testing::AssertionFailure() << "no sampled pixel is drawn";
    return ::testing::AssertionSuccess();
}

bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 50 && qBlue(pixel) < 50 && qAlpha(pixel) == 255;
}

// A start that finds its pictures kept reads them, and they are the pictures a fresh drawing gives.
TEST(PictureCacheTest, AKeptPictureIsTheOneAFreshDrawingGives)
{
    PictureFolder folder;
    const PictureRequest requests[] = {
        {kLogo, kLogoBox, 1.0}, {kLogo, kLogoBox, 2.0}, {kBackground, {120, 90}, 1.5, true}};
    for (const PictureRequest &request : requests) {
        SCOPED_TRACE(request.devicePixelRatio);
        const QImage fresh =
            app::assets::image(request.assetPath, request.size, request.devicePixelRatio, request.cover);
        ASSERT_FALSE(fresh.isNull());
        EXPECT_TRUE(folder.cache().load(keyOf(request)).isNull())
            << "nothing is kept before the first drawing";

        EXPECT_TRUE(looksAlike(drawnAhead(request), fresh));
        runTask(app::assets::keepDrawnPictures());
        const QImage kept = folder.cache().load(keyOf(request));
        ASSERT_FALSE(kept.isNull());
        EXPECT_TRUE(looksAlike(kept, fresh));
        // The next start shows the kept picture.
        const QImage shown = drawnAhead(request);
        EXPECT_TRUE(looksAlike(shown, fresh));
        QDir().mkpath(QStringLiteral(MIRROW_SCREENSHOT_DIR));
        shown.save(QStringLiteral(MIRROW_SCREENSHOT_DIR "/kept_picture_%1x%2@%3.png")
                       .arg(request.size.width())
                       .arg(request.size.height())
                       .arg(request.devicePixelRatio));
    }
}

TEST(PictureCacheTest, AKeptPictureIsShownWithoutDrawingTheAsset)
{
    PictureFolder folder;
    const PictureRequest request{kLogo, kLogoBox, 1.0};
    // A picture no drawing of the logo gives: shown, it can only have come from the file.
    ASSERT_TRUE(folder.cache().store(keyOf(request), solid(kLogoBox, Qt::red)));
    const QImage shown = drawnAhead(request);
    ASSERT_EQ(shown.size(), kLogoBox);
    EXPECT_TRUE(isRed(shown.pixel(0, 0)));
    EXPECT_TRUE(isRed(shown.pixel(kLogoBox.width() - 1, kLogoBox.height() - 1)));
    // Nothing was drawn, so there is nothing to write.
    runTask(app::assets::keepDrawnPictures());
    EXPECT_TRUE(isRed(folder.cache().load(keyOf(request)).pixel(10, 10)));
}

// A picture read from its file stays as it was when the file is replaced (by the next start's drawing, say).
TEST(PictureCacheTest, APictureReadStaysWhenItsFileIsReplaced)
{
    PictureFolder folder;
    const PictureKey key = keyOf({kLogo, kLogoBox, 1.0});
    ASSERT_TRUE(folder.cache().store(key, solid(kLogoBox, Qt::red)));
    const QImage kept = folder.cache().load(key);
    ASSERT_TRUE(folder.cache().store(key, solid(kLogoBox, Qt::blue)));
    EXPECT_TRUE(isRed(kept.pixel(5, 5)));
    EXPECT_EQ(folder.cache().load(key).pixel(5, 5), QColor(Qt::blue).rgba());
    // Drawing on a copy never reaches the file or the picture read.
    QImage changed = kept;
    changed.fill(Qt::green);
    EXPECT_TRUE(isRed(kept.pixel(5, 5)));
    EXPECT_EQ(folder.cache().load(key).pixel(5, 5), QColor(Qt::blue).rgba());
}

// A file that is not a sound picture of its key is passed over: the asset is drawn, and the drawing replaces
// it.
TEST(PictureCacheTest, AnUnsoundFileIsDrawnAgainAndReplaced)
{
    const PictureRequest request{kLogo, kLogoBox, 1.0};
    const PictureKey key = keyOf(request);
    const PictureKey otherDensity = keyOf({kLogo, kLogoBox, 2.0});
    struct Case {
        const char *name;
        std::function<void(const PictureCache &cache, QByteArray &bytes)> spoil;
    };
    const Case cases[] = {
        {"cut short", [](const PictureCache &, QByteArray &bytes) { bytes.chop(bytes.size() / 2); }},
        {"empty", [](const PictureCache &, QByteArray &bytes) { bytes.clear(); }},
        {"longer", [](const PictureCache &, QByteArray &bytes) { bytes.append(64, '\0'); }},
        {"a pixel changed", [](const PictureCache &, QByteArray &bytes) { bytes[bytes.size() - 3] ^= 0x5a; }},
        {"not a picture file",
         [](const PictureCache &, QByteArray &bytes) {
             bytes.replace(0, 8, QByteArrayLiteral("GIF89a\0\0"));
         }},
        {"the header's width changed",
         [](const PictureCache &, QByteArray &bytes) { bytes[8] = char(bytes[8] + 1); }},
        {"another picture's file",
         [&](const PictureCache &cache, QByteArray &bytes) {
             cache.store(otherDensity, solid(kLogoBox * 2, Qt::red));
             QFile other(cache.fileOf(otherDensity));
             ASSERT_TRUE(other.open(QIODevice::ReadOnly));
             bytes = other.readAll();
         }},
    };
    const QImage fresh = app::assets::image(kLogo, kLogoBox, 1.0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PictureFolder folder;
        const PictureCache cache = folder.cache();
        ASSERT_TRUE(cache.store(key, solid(kLogoBox, Qt::red)));
        QFile file(cache.fileOf(key));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        c.spoil(cache, bytes);
        ASSERT_TRUE(file.resize(0) && file.seek(0) && file.write(bytes) == bytes.size());
        file.close();

        EXPECT_TRUE(cache.load(key).isNull());
        const QImage shown = drawnAhead(request);
        EXPECT_FALSE(isRed(shown.pixel(kLogoBox.width() / 2, kLogoBox.height() / 2)));
        EXPECT_TRUE(looksAlike(shown, fresh));
        runTask(app::assets::keepDrawnPictures());
        EXPECT_TRUE(looksAlike(cache.load(key), fresh)) << "the drawing replaced the file";
    }
}

// New bytes under the same asset path (an update changed the picture) are drawn, never the old picture.
TEST(PictureCacheTest, AChangedAssetIsNotShownFromTheOldPicture)
{
    PictureFolder folder;
    const PictureRequest request{kLogo, kLogoBox, 1.0};
    const PictureKey before =
        PictureKey::of(kLogo, QByteArrayLiteral("<svg>the old logo</svg>"), kLogoBox, 1.0, false);
    const PictureKey now = keyOf(request);
    ASSERT_TRUE(folder.cache().store(before, solid(kLogoBox, Qt::red)));
    EXPECT_EQ(folder.cache().fileOf(before), folder.cache().fileOf(now))
        << "the new picture takes the old one's place";

    const QImage shown = drawnAhead(request);
    EXPECT_TRUE(looksAlike(shown, app::assets::image(kLogo, kLogoBox, 1.0)));
    runTask(app::assets::keepDrawnPictures());
    EXPECT_TRUE(folder.cache().load(before).isNull());
    EXPECT_FALSE(folder.cache().load(now).isNull());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);
}

// What is kept is the user's own: the folders the cache makes and its files are closed to everyone else,
// also a file that was kept open to others before.
TEST(PictureCacheTest, KeptPicturesAndTheirFoldersAreTheUsersOnly)
{
    QTemporaryDir dir;
    const QString top = dir.path() + QStringLiteral("/cache");
    const QString pictures = top + QStringLiteral("/pictures");
    const PictureCache cache(pictures);
    const PictureKey key = keyOf({kLogo, kLogoBox, 1.0});
    const auto mode = [](const QString &path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
    };
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_TRUE(cache.store(key, solid(kLogoBox, Qt::red)));
    EXPECT_EQ(mode(top), 0700);
    EXPECT_EQ(mode(pictures), 0700);
    const QStringList files = QDir(pictures).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString file = pictures + QLatin1Char('/') + files.first();
    EXPECT_EQ(mode(file), 0600);

    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    ASSERT_TRUE(cache.store(key, solid(kLogoBox, Qt::blue)));
    EXPECT_EQ(mode(file), 0600);
    // A folder that was there already keeps its mode.
    EXPECT_EQ(mode(dir.path()), 0755);
}

TEST(PictureCacheTest, AFolderThatCannotBeWrittenStillShowsThePictures)
{
    QTemporaryDir dir;
    const QString blocked = dir.path() + QStringLiteral("/file");
    QFile blocker(blocked);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    app::assets::setPictureFolder(blocked + QStringLiteral("/pictures"));
    const PictureRequest request{kLogo, kLogoBox, 1.0};
    EXPECT_TRUE(looksAlike(drawnAhead(request), app::assets::image(kLogo, kLogoBox, 1.0)));
    runTask(app::assets::keepDrawnPictures());
    EXPECT_FALSE(
        PictureCache(blocked + QStringLiteral("/pictures")).store(keyOf(request), solid(kLogoBox, Qt::red)));
    app::assets::setPictureFolder(std::nullopt);
}

// A vector picture fills its box keeping its shape, or covers it and is cut to it, at the density asked.
TEST(PictureDrawingTest, VectorPicturesFitOrCoverTheirBox)
{
    // The plain background is a full-bleed picture 420 × 720 px: 7 wide for 12 high.
    struct Case {
        const char *name;
        QSize box;
        qreal ratio;
        bool cover;
        QList<QPoint> blank;
        QList<QPoint> drawn;
    };
    const Case cases[] = {
        {"fitted, bars left and right",
         {120, 120},
         1.0,
         false,
         {{0, 60}, {119, 60}, {20, 0}},
         {{60, 0}, {60, 119}, {30, 60}}},
        {"fitted at density 2",
         {120, 120},
         2.0,
         false,
         {{0, 120}, {239, 120}},
         {{120, 0}, {120, 239}, {60, 120}}},
        {"covering", {120, 120}, 1.0, true, {}, {{0, 0}, {119, 0}, {0, 119}, {119, 119}}},
        {"covering a wide box", {300, 60}, 1.0, true, {}, {{0, 0}, {299, 59}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = app::assets::image(kBackground, c.box, c.ratio, c.cover);
        ASSERT_EQ(picture.size(), c.box * c.ratio);
        for (const QPoint &at : c.blank) EXPECT_EQ(qAlpha(picture.pixel(at)), 0) << at.x() << "," << at.y();
        for (const QPoint &at : c.drawn) EXPECT_EQ(qAlpha(picture.pixel(at)), 255) << at.x() << "," << at.y();
    }
    EXPECT_TRUE(app::assets::image(QStringLiteral("assets/images/none.png"), {10, 10}).isNull());
}

}  // namespace
}  // namespace mirrow::test
