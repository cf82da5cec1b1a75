// The gift-card poster page on the UI thread, offscreen, its background from the fake service already in
// the image cache (as the app warms it when the translations arrive).
// BM_GiftPosterFirstFrame: from the card's arrival (the page built with it) to its first painted frame;
// counters "first_frame_ms" (aim: at most 16) and "first_frame_cpu_ms", the UI thread's processor time over
// it (aim: at most 12); the pictures are decoded on a worker meanwhile, and "pictures_frame_ms" is the wall
// time to the frame that shows them. BM_GiftPosterFirstFrameThemeBackground: the same with the
// theme's background picture instead. BM_PosterCapture: capturing the shown poster and encoding it as PNG;
// counter "capture_ms" (aim: at most 100). BM_GiftPosterAtRest: the page shown for 2 s; counter
// "cpu_percent": nothing runs while it is idle.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include "api/content/network_image_cache.h"
#include "api/session/per_user_records.h"
#include "cpu_share.h"
#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "fake_service.h"
#include "poster_endpoints.h"
#include "ui/posters/gift_card_poster_page.h"
#include "ui/posters/poster_image.h"
#include "ui/posters/poster_view.h"
#include "ui/shell/skin/skin.h"

namespace {

using namespace mirrow;
using namespace mirrow::app;

StoreCredit benchCard()
{
    StoreCredit card;
    card.number = QStringLiteral("GIFT-2025-BENCH");
    card.state = QStringLiteral("enable");
    card.message = QStringLiteral("Happy birthday! A month of a free and open internet, from me to you.");
    card.senderName = QStringLiteral("Ann");
    card.expirationDate = QDateTime::currentDateTimeUtc().addDays(30);
    card.time = QDateTime::currentDateTimeUtc();
    return card;
}

// The fake service's posters configuration, its gift background fetched once into the image cache.
class PosterStage {
public:
    PosterStage()
    {
        fake::addPosterEndpoints(m_service);
        m_service.start();
        RemoteConfig::Values values;
        for (const auto &[key, value] : fake::posterConfigValues(m_service.baseUrl()))
            values.insert(QString::fromStdString(key), QString::fromStdString(value));
        values.insert(QStringLiteral("store_credit_link"), QStringLiteral("https://127.0.0.1/gift"));
        RemoteConfig::instance().replace(values);
        for (const char *key : {"gift_poster_bg_url", "gift_poster_logo_url"}) {
            bool done = false;
            detach([](QString url, bool &ended) -> QCoro::Task<> {
                co_await NetworkImageCache::instance().fetch(url);
                ended = true;
            }(RemoteConfig::instance().text(QString::fromLatin1(key)), done));
            QElapsedTimer waited;
            waited.start();
            while (!done && waited.elapsed() < 10000)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
    }
    ~PosterStage() { RemoteConfig::instance().replace({}); }

private:
    fake::FakeService m_service;
};

GiftCardPosterArgs benchArgs()
{
    GiftCardPosterArgs args;
    args.card = benchCard();
    return args;
}

// The page shown at the poster's size and its first frame painted.
void paintFirstFrame(GiftCardPosterPage &page)
{
    page.resize(420, 900);
    page.show();
    QImage frame(page.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    page.render(&painter);
    painter.end();
}

// Until the poster's pictures are decoded and in (at most 5 s).
void waitForPictures(GiftCardPosterPage &page)
{
    QElapsedTimer waited;
    waited.start();
    while (page.poster() && !page.poster()->picturesSettled() && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// Counters "first_frame_ms" (wall) and "first_frame_cpu_ms" (the UI thread's processor time) from the
// card's arrival, the page built with it, to its first frame.
void countFirstFrame(std::optional<GiftCardPosterPage> &page, benchmark::State &state)
{
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = bench::threadCpuMs();
    paintFirstFrame(page.emplace(benchArgs()));
    state.counters["first_frame_ms"] = double(timer.nsecsElapsed()) / 1e6;
    state.counters["first_frame_cpu_ms"] = bench::threadCpuMs() - cpuStart;
    waitForPictures(*page);
    QImage frame(page->size(), QImage::Format_ARGB32_Premultiplied);
    page->render(&frame);
    state.counters["pictures_frame_ms"] = double(timer.nsecsElapsed()) / 1e6;
}

void BM_GiftPosterFirstFrame(benchmark::State &state)
{
    setCurrentSkin(createSkin(QStringLiteral("mirrow")));
    PosterStage stage;
    for (auto _ : state) {
        std::optional<GiftCardPosterPage> page;
        countFirstFrame(page, state);
        if (!page->poster() || !page->poster()->backgroundSource().startsWith(QStringLiteral("http")))
            state.SkipWithError("the network background was not in the cache");
    }
    setCurrentSkin(nullptr);
}

void BM_GiftPosterFirstFrameThemeBackground(benchmark::State &state)
{
    setCurrentSkin(createSkin(QStringLiteral("vesk")));
    RemoteConfig::instance().replace({});
    for (auto _ : state) {
        std::optional<GiftCardPosterPage> page;
        countFirstFrame(page, state);
    }
    setCurrentSkin(nullptr);
}

void BM_PosterCapture(benchmark::State &state)
{
    setCurrentSkin(createSkin(QStringLiteral("mirrow")));
    PosterStage stage;
    GiftCardPosterPage page(benchArgs());
    paintFirstFrame(page);
    waitForPictures(page);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const std::optional<QByteArray> png = getRenderedImage(page.boundaryKey());
        state.counters["capture_ms"] = double(timer.nsecsElapsed()) / 1e6;
        if (!png)
            state.SkipWithError("no picture");
        else
            state.counters["png_kib"] = double(png->size()) / 1024.0;
    }
    setCurrentSkin(nullptr);
}

void BM_GiftPosterAtRest(benchmark::State &state)
{
    // Without the fake service: its server threads would be counted as the page's.
    setCurrentSkin(createSkin(QStringLiteral("mirrow")));
    RemoteConfig::instance().replace({});
    for (auto _ : state) {
        GiftCardPosterPage page(benchArgs());
        paintFirstFrame(page);
        waitForPictures(page);
        bench::cpuPercentWhileRunning(300);
        const quint64 drawn = page.poster() ? page.poster()->compositions() : 0;
        state.counters["cpu_percent"] = bench::cpuPercentWhileRunning(2000);
        state.counters["redrawn"] = double((page.poster() ? page.poster()->compositions() : 0) - drawn);
    }
    setCurrentSkin(nullptr);
}

BENCHMARK(BM_GiftPosterFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GiftPosterFirstFrameThemeBackground)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosterCapture)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GiftPosterAtRest)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
