// The top sites page on the UI thread, offscreen.
// BM_TopSitesFirstFrame: 500 sites in 20 categories ("featured" among them) and a full bookmarks row with
// their logos pending, from the data's arrival (the page built with it) to its first painted frame; counter
// "first_frame_ms" (aim: at most 16) and the UI thread's processor time over it, "first_frame_cpu_ms" (aim: at
// most 12). BM_TopSitesAtRest: the page kept open (stay-open on) and the page
// opened by route, shown for 2 s; counter "cpu_percent": no timer runs and nothing animates.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <qcoro/qcorotimer.h>

#include "cpu_share.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/web/bookmarks_model.h"
#include "ui/web/bookmarks_section.h"
#include "ui/web/top_sites_page.h"

namespace {

using namespace mirrow::app;

QVariantMap fiveHundredSites()
{
    QVariantMap categories;
    for (int c = 0; c < 20; ++c) {
        QVariantList sites;
        for (int i = 0; i < 25; ++i)
            sites.append(QVariantMap{{"title", QStringLiteral("Site %1-%2").arg(c).arg(i)},
                                     {"body", QStringLiteral("<p>Site %1 of category %2, <b>recommended</b>.</p>").arg(i).arg(c)},
                                     {"field_links", QStringLiteral("https://127.0.0.1:9/site/%1/%2").arg(c).arg(i)},
                                     {"field_logo", QStringLiteral("https://127.0.0.1:9/logo/%1/%2.png").arg(c).arg(i)}});
        categories.insert(c == 0 ? QStringLiteral("featured") : QStringLiteral("category%1").arg(c), sites);
    }
    return categories;
}

TopSitesDeps benchDeps(const QVariantMap &sites, bool stayOpen, BookmarksModel *bookmarks)
{
    TopSitesDeps deps;
    deps.clock = AdClock::steady();
    deps.sites = [sites] { return sites; };
    deps.refresh = [](bool) -> QCoro::Task<> { co_return; };
    deps.preference = [stayOpen](const QString &key) -> std::optional<bool> {
        if (key == QLatin1String("sitesStayOpen"))
            return stayOpen;
        return std::nullopt;
    };
    deps.setPreference = [](const QString &, bool) {};
    deps.configValue = [](const QString &) { return std::optional<QString>(); };
    deps.logEvent = [](const QString &, const QVariantMap &) {};
    deps.openLink = [](const QString &, const QString &, const QVariantMap &) {};
    deps.canOpenLink = [](QString) -> QCoro::Task<bool> { co_return false; };
    deps.header = [bookmarks](QWidget *parent) -> QWidget * { return new BookmarksSection(bookmarks, parent); };
    return deps;
}

BookmarkStore fullRow(bool logosPending = true)
{
    BookmarkStore store;
    store.read = [] {
        QStringList list;
        for (int i = 0; i < 5; ++i)
            list.append(QStringLiteral("{\"title\":\"Site %1\",\"link\":\"site%1.example\",\"logo\":\"\"}").arg(i));
        return std::optional<QStringList>(list);
    };
    store.save = [](const QStringList &) {};
    store.defaults = [] { return std::optional<QString>(); };
    // Logos stay pending for the whole frame; at rest they have long arrived (none there).
    store.fetchLogo = [logosPending](QString) -> QCoro::Task<QString> {
        if (logosPending)
            co_await QCoro::sleepFor(std::chrono::seconds(30));
        co_return QString();
    };
    return store;
}

void BM_TopSitesFirstFrame(benchmark::State &state)
{
    setCurrentSkin(createSkin(QStringLiteral("mirrow")));
    const QVariantMap sites = fiveHundredSites();
    BookmarksModel bookmarks(fullRow());
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = mirrow::bench::threadCpuMs();
        // In a root with the skin's theme, as the app shows it: its style sheet styles every widget of a page.
        QWidget root;
        applyTheme(&root);
        auto *page = new TopSitesPage(false, benchDeps(sites, false, &bookmarks), &root);
        page->resize(420, 720);
        root.resize(420, 720);
        root.show();
        QImage frame(root.size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&frame);
        root.render(&painter);
        painter.end();
        state.counters["first_frame_ms"] = double(timer.nsecsElapsed()) / 1e6;
        state.counters["first_frame_cpu_ms"] = mirrow::bench::threadCpuMs() - cpuStart;
        QElapsedTimer part;
        part.start();
        TopSitesDeps bare = benchDeps(sites, false, &bookmarks);
        bare.header = {};
        TopSitesPage plain(false, bare);
        plain.resize(420, 720);
        state.counters["build_without_bookmarks_ms"] = double(part.nsecsElapsed()) / 1e6;
    }
    setCurrentSkin(nullptr);
}

void atRest(benchmark::State &state, bool afterConnection)
{
    setCurrentSkin(createSkin(QStringLiteral("mirrow")));
    const QVariantMap sites = fiveHundredSites();
    BookmarksModel bookmarks(fullRow(false));
    for (auto _ : state) {
        TopSitesPage page(afterConnection, benchDeps(sites, true, &bookmarks));
        page.resize(420, 720);
        page.show();
        mirrow::bench::cpuPercentWhileRunning(300);
        state.counters["cpu_percent"] = mirrow::bench::cpuPercentWhileRunning(2000);
    }
    setCurrentSkin(nullptr);
}

void BM_TopSitesKeptOpenAtRest(benchmark::State &state) { atRest(state, true); }
void BM_TopSitesByRouteAtRest(benchmark::State &state) { atRest(state, false); }

BENCHMARK(BM_TopSitesFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TopSitesKeptOpenAtRest)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TopSitesByRouteAtRest)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
