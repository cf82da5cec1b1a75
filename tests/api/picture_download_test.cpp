// Pictures of remote content (ads, tours, HTML pictures, site logos) come from servers the service names:
// each download is held to the API's own guards, and what is kept of it on disk is the user's alone.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "api/content/network_image_cache.h"
#include "fake_service.h"
#include "header_flood_server.h"
#include "support/run_task.h"

using namespace mirrow;
using namespace std::chrono_literals;
namespace fake = mirrow::fake;

namespace {

// Passed to the cache's constructor, so a test needn't wait out its own default. Time checks are
// built on it: 1500 ms here plus the 1000 ms slack gives an upper bound of 2500 ms.
constexpr auto kShortDeadline = 1500ms;
// What the deadline may be passed by before the caller is answered: the event loop's turns, not a second
// deadline.
constexpr qint64 kAnswerSlackMs = 1000;
const std::string kPicturePath = "/media/picture.png";

class PictureDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler's empty reply is a placeholder: the tests put a scenario on this path before
        // they fetch from it.
        service.addEndpoint({kPicturePath, {}, false, false, [](const fake::FakeCall &) { return fake::FakeReply{}; }});
        ASSERT_GT(service.start(), 0);
        ASSERT_TRUE(home.isValid());
    }
    void TearDown() override { service.stop(); }

    // The tests never create this folder, so the one found after a fetch, with its mode, was made
    // by the code under test.
    QString folder() const { return home.filePath(QStringLiteral("cache/images")); }
    QString pictureUrl() const { return QString::fromStdString(service.baseUrl() + kPicturePath); }

    // Fetches `url` with a cache of the short deadline; the result and how long the caller waited.
    std::pair<std::optional<QByteArray>, qint64> fetchTimed(const QString &url)
    {
        // Two calls share the folder on disk but not the cache object.
        app::NetworkImageCache cache(folder(), kShortDeadline);
        QElapsedTimer clock;
        clock.start();
        // The 20 s limit is a backstop well above the deadline, so a late answer shows up as a
        // failed time check instead of a hanging test.
        std::optional<QByteArray> bytes = test::runTask(cache.fetch(url), 20s);
        return {bytes, clock.elapsed()};
    }

    fake::FakeService service;
    QTemporaryDir home;
};

TEST_F(PictureDownloadTest, AHostileServerGetsNoPictureKeptAndTheCallerIsAnsweredByTheDeadline)
{
    struct Case {
        const char *name;
        fake::HttpScenario scenario;
        // Picks the cases that must also wait out the deadline, which tells a real time-out from
        // an early failure.
        bool endsAtDeadline;  // else refused at once
    };
    fake::HttpScenario dripping;
    // Bytes keep coming every 20 ms, so a limit on silence alone would not end this download; a
    // limit on the whole transfer does.
    dripping.trickle = 20ms;
    fake::HttpScenario flooding;
    flooding.flood = true;
    fake::HttpScenario oversized;
    // One byte above the cap is the smallest body that has to be refused.
    oversized.rawBody = std::string(size_t(app::NetworkImageCache::kMaxImageBytes) + 1, 'p');
    oversized.contentType = "image/png";
    fake::HttpScenario missing;
    missing.errorStatus = 404;
    const Case cases[] = {
        {"a body dripping a byte at a time", dripping, true},
        {"a body without end", flooding, false},
        {"a declared length past the cap", oversized, false},
        {"an error status", missing, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service.setScenario(kPicturePath, c.scenario);
        const auto [bytes, waited] = fetchTimed(pictureUrl());
        EXPECT_FALSE(bytes.has_value());
        EXPECT_LT(waited, kShortDeadline.count() + kAnswerSlackMs);
        if (c.endsAtDeadline) {
            // The 100 ms allowance puts the lower bound at 1400 ms, so a timer firing slightly
            // early does not fail the test.
            EXPECT_GE(waited, kShortDeadline.count() - 100);
        }
        // This also holds if the folder was never created.
        EXPECT_TRUE(QDir(folder()).isEmpty()) << "nothing of a failed download is kept";
    }
    // The service may notice a dropped connection after the caller has its answer, so the count is
    // polled rather than read once.
    EXPECT_TRUE(test::spinUntil([&] { return service.openStreams() == 0; }, 20s)) << "every stream was let go";
}

TEST_F(PictureDownloadTest, HeadersWithoutEndEndAtTheDeadlineAndTheNextPictureArrives)
{
    test::HeaderFloodServer flood;
    ASSERT_GT(flood.port(), 0);
    // One cache object serves both fetches, because the test is about what the endless headers
    // leave behind in the client; fetchTimed would build a new one.
    app::NetworkImageCache cache(folder(), kShortDeadline);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(test::runTask(cache.fetch(flood.baseUrl() + QStringLiteral("/logo.png")), 20s).has_value());
    EXPECT_LT(clock.elapsed(), kShortDeadline.count() + kAnswerSlackMs);

    fake::HttpScenario picture;
    picture.rawBody = "\x89PNG picture bytes";
    picture.contentType = "image/png";
    service.setScenario(kPicturePath, picture);
    const std::optional<QByteArray> bytes = test::runTask(cache.fetch(pictureUrl()), 20s);
    ASSERT_TRUE(bytes.has_value()) << "the client is not left reading the flood";
    EXPECT_EQ(*bytes, QByteArray("\x89PNG picture bytes"));
}

TEST_F(PictureDownloadTest, AKeptPictureIsOwnerOnlyInAnOwnerOnlyFolder)
{
    fake::HttpScenario picture;
    picture.rawBody = "GIF89a picture";
    picture.contentType = "image/gif";
    service.setScenario(kPicturePath, picture);
    const auto [bytes, waited] = fetchTimed(pictureUrl());
    ASSERT_TRUE(bytes.has_value());
    // Hidden entries are listed too, so a dot file left beside the picture would raise the count
    // above one.
    const QStringList kept = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(kept.size(), 1) << kept.join(QLatin1Char(' ')).toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(QDir(folder()).filePath(kept.first())).constData(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: 0600 is read and
    // write for the owner, nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Read back from disk by a fresh cache, without the server.
    service.setScenario(kPicturePath, fake::HttpScenario{.errorStatus = 500});
    // The service now answers 500, so the right bytes can come only from what the first cache left
    // in the folder.
    app::NetworkImageCache again(folder(), kShortDeadline);
    // An empty optional compares unequal to the bytes, so a failed fetch fails here without a
    // separate has_value check.
    EXPECT_EQ(test::runTask(again.fetch(pictureUrl())), QByteArray("GIF89a picture"));
}

}  // namespace
