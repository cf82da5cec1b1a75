/*
 * Checks how a path template is resolved to an asset of the app and how that asset becomes a
 * picture. The search tests replace the existence check with a list of made-up files, so both the
 * answer and the order of the probes can be compared; the bundle tests work on real pictures. The
 * probe, the cache of answers and the picture folder are shared by the whole process, so a test
 * that changes them puts them back, and the cache is cleared before a search whose probes matter.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>

#include "support/run_task.h"
#include "ui/shell/skin/assets.h"
#include "ui/shell/skin/skin.h"

namespace mirrow::test {
namespace {

// Assets that "exist" for one case; every probe is recorded in order.
class FakeBundle {
public:
    // The cache is cleared first, since a remembered answer would be given without a probe. The
    // probe captures this object, so it must stay alive while lookups run, and only one such
    // object can be in force at a time.
    explicit FakeBundle(QStringList existing) : m_existing(std::move(existing))
    {
        app::assets::clearCache();
        app::assets::setProbe([this](const QString &path) {
            probed.append(path);
            return m_existing.contains(path);
        });
    }
    // The probe is taken out before the object it points to is gone. Clearing the cache then keeps
    // answers about made-up files from reaching later tests.
    ~FakeBundle()
    {
        app::assets::setProbe(nullptr);
        app::assets::clearCache();
    }
    // Holds hits and misses alike, in the order asked, so tests can compare the whole search and
    // not only its outcome.
    QStringList probed;

private:
    QStringList m_existing;
};

// The theme defaults because most templates here don't use it; rows about theme folders name their
// own.
app::AssetOptions options(const char *source, const char *language, const char *theme = "quenlark")
{
    return {QString::fromLatin1(source), QString::fromLatin1(language), QString::fromLatin1(theme)};
}

TEST(AssetResolutionTest, FallbacksInProbeOrder)
{
    // The language goes in with its underscore: "en" first gives logo_en.png, and the attempt
    // without a language gives logo.png.
    const QString logo = QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png");
    struct Case {
        const char *name;
        QString pathTemplate;
        app::AssetOptions options;
        QStringList existing;
        std::optional<QString> expected;
    };
    // Each row lets at most one file exist, so only the step it is named after can answer. For
    // "another source", nothing of acme exists and the search goes on to the default sources until
    // it meets vesk's logo. With no file at all the answer is none, not the app icon.
    const Case cases[] = {
        {"own path", logo, options("mirrow", "en"), {"assets/images/alias/mirrow/logo_en.png"},
         QStringLiteral("assets/images/alias/mirrow/logo_en.png")},
        {"without the language", logo, options("mirrow", "zh_hans"), {"assets/images/alias/mirrow/logo.png"},
         QStringLiteral("assets/images/alias/mirrow/logo.png")},
        {"source icon", logo, options("mirrow", "en"), {"assets/images/alias/mirrow/icon.png"},
         QStringLiteral("assets/images/alias/mirrow/icon.png")},
        {"source picture", logo, options("mirrow", "en"), {"assets/images/alias/mirrow.png"},
         QStringLiteral("assets/images/alias/mirrow.png")},
        {"another source", logo, options("acme", "en"), {"assets/images/alias/vesk/logo.png"},
         QStringLiteral("assets/images/alias/vesk/logo.png")},
        {"theme folder", QStringLiteral("assets/images/themes/{{theme}}/free_badge.png"), options("mirrow", "en", "vesk"),
         {"assets/images/themes/vesk/free_badge.png"}, QStringLiteral("assets/images/themes/vesk/free_badge.png")},
        {"same name in the image folder", QStringLiteral("assets/images/themes/{{theme}}/free_badge.png"),
         options("mirrow", "en", "vesk"), {"assets/images/free_badge.png"}, QStringLiteral("assets/images/free_badge.png")},
        {"nothing", logo, options("mirrow", "en"), {}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new bundle for each row also clears the cache, without which a row could get the
        // answer of an earlier one with the same template and options.
        FakeBundle bundle(c.existing);
        EXPECT_EQ(app::resolveAssetNow(c.pathTemplate, c.options), c.expected);
    }
}

TEST(AssetResolutionTest, SourceOfTwoNamesTriesEachThenTheDefaults)
{
    // Nothing exists, so the search runs to its very end and records every path it would ever try.
    FakeBundle bundle({});
    const QString tmpl = QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png");
    EXPECT_EQ(app::resolveAssetNow(tmpl, options("one|two", "en")), std::nullopt);
    // The source is tried whole, then as its parts "one" and "two", then come the defaults mirrow
    // and vesk. Each of these five gets four paths: with the language, without it, the icon and
    // the picture named after the source. Two paths in the image folder close the list, 22 in all.
    const QStringList expected{
        "assets/images/alias/one|two/logo_en.png", "assets/images/alias/one|two/logo.png",
        "assets/images/alias/one|two/icon.png",    "assets/images/alias/one|two.png",
        "assets/images/alias/one/logo_en.png",     "assets/images/alias/one/logo.png",
        "assets/images/alias/one/icon.png",        "assets/images/alias/one.png",
        "assets/images/alias/two/logo_en.png",     "assets/images/alias/two/logo.png",
        "assets/images/alias/two/icon.png",        "assets/images/alias/two.png",
        "assets/images/alias/mirrow/logo_en.png",  "assets/images/alias/mirrow/logo.png",
        "assets/images/alias/mirrow/icon.png",     "assets/images/alias/mirrow.png",
        "assets/images/alias/vesk/logo_en.png",    "assets/images/alias/vesk/logo.png",
        "assets/images/alias/vesk/icon.png",       "assets/images/alias/vesk.png",
        "assets/images/logo_en.png",               "assets/images/logo.png",
    };
    EXPECT_EQ(bundle.probed, expected);
}

TEST(AssetResolutionTest, AMissingAssetIsSearchedOnceAndFallsBackAtOnce)
{
    FakeBundle bundle({});
    const QString tmpl = QStringLiteral("assets/images/themes/{{theme}}/nothing{{lang}}.png");
    // The app icon comes back although this bundle doesn't hold it either: it is a fixed last
    // answer, not one found by a probe.
    EXPECT_EQ(app::cachedAssetPath(tmpl), QStringLiteral("assets/images/icon.png"));
    const qsizetype probes = bundle.probed.size();
    // Without this check the equal counts below would also hold if the probe were never called.
    EXPECT_GT(probes, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(app::cachedAssetPath(tmpl), QStringLiteral("assets/images/icon.png"));
    // The same remembered miss is told in two ways: this call reports none, while
    // cachedAssetPath() puts the icon in its place. Neither searches again.
    EXPECT_EQ(runTask(app::resolveAssetPath(tmpl)), std::nullopt);
    EXPECT_EQ(bundle.probed.size(), probes);
    // The core's lookup turns none into the app icon too.
    EXPECT_EQ(runTask(app::resolveAliasAsset(app::skinAssets(), tmpl)), QStringLiteral("assets/images/icon.png"));
    EXPECT_EQ(bundle.probed.size(), probes);
}

TEST(AssetResolutionTest, FlagPaths)
{
    struct Case {
        const char *region;
        QSet<QString> missing;
        bool masking;
        const char *expected;
    };
    const char *masked = "assets/images/alias/mirrow/flag.png";
    // The region is cut at its underscore and lowered, so jp_tokyo gives jp and US gives us, while
    // tw_taipei maps to cn. The missing set is asked for the mapped code, which is why it holds
    // "cn". Masking gives the masked picture even when the flag isn't missing.
    const Case cases[] = {
        {"jp_tokyo", {}, false, "assets/images/flag/jp.png"},
        {"US", {}, false, "assets/images/flag/us.png"},
        {"tw_taipei", {}, false, "assets/images/flag/cn.png"},
        {"tw_taipei", {QStringLiteral("cn")}, false, masked},
        {"jp_tokyo", {}, true, masked},
    };
    app::assets::clearCache();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.region);
        EXPECT_EQ(app::flagAssetPath(c.missing, QString::fromLatin1(c.region), c.masking), QLatin1String(c.expected));
    }
}

// The pictures the app asks for exist for both skins, and draw.
TEST(AssetBundleTest, EveryNamedPictureIsBundled)
{
    app::assets::clearCache();
    const QStringList templates{
        "assets/images/icon.png",
        "assets/images/alias/{{source}}/icon.png",
        "assets/images/alias/{{source}}/logo{{lang}}.png",
        "assets/images/alias/{{source}}/brand{{lang}}.png",
        "assets/images/alias/{{source}}/flag.png",
        "assets/images/alias/{{source}}/app_icon.png",
        "assets/images/alias/{{source}}/app_icon_check.png",
        "assets/images/themes/{{theme}}/loading.png",
        "assets/images/themes/{{theme}}/free_badge.png",
        "assets/images/themes/{{theme}}/regular_badge.png",
        "assets/images/themes/{{theme}}/vip_badge.png",
        "assets/images/themes/quenlark/background.jpg",
        "assets/images/themes/quenlark/background_plain.jpg",
        "assets/images/themes/quenlark/error.png",
    };
    // Two sources, two themes and 14 templates make 56 lookups, all in English.
    for (const char *source : {"mirrow", "vesk"})
        for (const char *theme : {"vesk", "quenlark"})
            for (const QString &tmpl : templates) {
                SCOPED_TRACE((tmpl + " " + source + " " + theme).toStdString());
                const app::AssetOptions o = options(source, "en", theme);
                const std::optional<QString> found = app::resolveAssetNow(tmpl, o);
                ASSERT_TRUE(found.has_value());
                // The search may fall back to the other source's picture and still succeed, so the
                // path must name the source asked for. Templates without a source part are exempt.
                EXPECT_TRUE(found->contains(QLatin1String(source)) || !tmpl.contains("{{source}}"));
                const QPixmap picture = app::assets::pixmap(*found, QSize(40, 30), 2.0);
                EXPECT_FALSE(picture.isNull());
                // At a density of 2.0 the pixmap holds 80 by 60 pixels, which is 40 by 30 again in
                // device-independent units.
                EXPECT_EQ(picture.deviceIndependentSize().toSize(), QSize(40, 30));
            }
}

// A picture drawn ahead on a worker is the one a later pixmap() of the same request shows; another size,
// density or fit is drawn for itself, and a missing asset stays missing.
TEST(AssetBundleTest, PicturesDrawnAheadAreShownForTheirOwnRequestOnly)
{
    const QString logo = QStringLiteral("assets/images/alias/mirrow/logo.png");
    const QString missing = QStringLiteral("assets/images/alias/mirrow/none.png");
    const QSize box(340, 153);
    QTemporaryDir pictures;
    // Drawn pictures go to a temporary folder during this test, so that none from an earlier run
    // can answer for them.
    app::assets::setPictureFolder(pictures.path());
    const QImage direct = app::assets::image(logo, box, 1.0);
    ASSERT_FALSE(direct.isNull());
    // Three requests are drawn and waited for: a plain one, one at double density with the other
    // fit, and one for an asset that doesn't exist.
    test::runTask(app::assets::drawAhead({{logo, box, 1.0}, {logo, box, 2.0, true}, {missing, box, 1.0}}));

    const QPixmap ahead = app::assets::pixmap(logo, box, 1.0);
    ASSERT_FALSE(ahead.isNull());
    EXPECT_EQ(ahead.size(), direct.size());
    EXPECT_EQ(ahead.devicePixelRatio(), 1.0);
    // Equal sizes would also hold for a fully transparent picture, so the pixels are searched
    // until one with some opacity turns up.
    const QImage shown = ahead.toImage();
    bool inked = false;
    for (int y = 0; y < shown.height() && !inked; ++y)
        for (int x = 0; x < shown.width() && !inked; ++x)
            inked = qAlpha(shown.pixel(x, y)) > 0;
    EXPECT_TRUE(inked) << "the picture drawn ahead is drawn, not an empty one";
    // Neither request was drawn ahead. The second differs from one that was only in its fit, so
    // the fit has to be part of what identifies a picture.
    const struct {
        const char *name;
        QSize size;
        qreal ratio;
        bool cover;
    } others[] = {{"another size", QSize(170, 76), 1.0, false}, {"another density", box, 2.0, false}};
    for (const auto &other : others) {
        SCOPED_TRACE(other.name);
        const QPixmap drawn = app::assets::pixmap(logo, other.size, other.ratio, other.cover);
        // A pixmap's size counts real pixels: 340 by 153 at a density of 2.0 is 680 by 306.
        EXPECT_EQ(drawn.size(), other.size * other.ratio);
        EXPECT_EQ(drawn.devicePixelRatio(), other.ratio);
    }
    EXPECT_TRUE(app::assets::pixmap(missing, box, 1.0).isNull());
    EXPECT_EQ(app::assets::pixmap(logo, box, 2.0, true).size(), box * 2.0);
    // This task runs to its end while the temporary folder is still set. Only then is the folder
    // setting put back, and the directory itself goes when the test leaves its scope.
    test::runTask(app::assets::keepDrawnPictures());
    app::assets::setPictureFolder(std::nullopt);
}

TEST(AssetBundleTest, FlagsComeFromTheSystemFlagSetAndNeverLeaveIt)
{
    // The flags are files of the system and not of the app, so the test is skipped where they
    // aren't installed.
    if (!QFile::exists(QStringLiteral("/usr/share/iso-flags-svg/country-4x3/jp.svg")))
        GTEST_SKIP() << "the system flag set is not installed";
    // The path asked for is a name inside the app: its png is answered by an svg of the system's
    // set.
    EXPECT_EQ(app::assets::locate(QStringLiteral("assets/images/flag/jp.png")),
              QStringLiteral("/usr/share/iso-flags-svg/country-4x3/jp.svg"));
    EXPECT_FALSE(app::assets::pixmap(QStringLiteral("assets/images/flag/jp.png"), QSize(32, 24)).isNull());
    // None of these may give a file: an unknown code, a climb out of the flag folder, a name with
    // a leading underscore, a climb out of the assets folder and an absolute path. /etc/hostname
    // exists on many Linux systems, so there the refusal comes from the path and not from a
    // missing file.
    for (const char *path : {"assets/images/flag/qq.png", "assets/images/flag/../../../etc/passwd.png",
                             "assets/images/flag/_basque.png", "assets/../../etc/hostname", "/etc/hostname"})
        EXPECT_EQ(app::assets::locate(QString::fromLatin1(path)), std::nullopt) << path;
}

}  // namespace
}  // namespace mirrow::test
