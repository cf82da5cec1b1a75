// The service's HTML and ads on the UI thread, offscreen.
// BM_HtmlFragmentFirstFrame: a 40 KB fragment with a table and 20 https pictures, from the HTML's arrival
// (setFragment) to its first painted frame, the pictures still loading; counter "first_frame_ms" (aim: at
// most 16). BM_AdBannerAtRest, BM_AdDialogAtRest: a shown banner and a counting dialog for 2 s; counter
// "cpu_percent", the process's processor time over wall time: between ticks only their timer runs and
// nothing animates, so it stays near 0.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include "api/content/content_placements.h"
#include "cpu_share.h"
#include "ui/content/ad_view.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/html_content_view.h"
#include "ui/shell/widgets/scroll_hint_view.h"

namespace {

using namespace mirrow::app;

constexpr int kShownMs = 2000;

QString fortyKilobyteFragment(int run)
{
    QString html = QStringLiteral("<h2>Service notice</h2><div class=\"alert alert-info\">Maintenance tonight.</div>"
                                  "<table border=\"1\" width=\"100%\"><tr><th>Region</th><th>Window</th><th>Nodes</th></tr>");
    for (int row = 0; row < 60; ++row)
        html += QStringLiteral("<tr><td>Region %1</td><td>0%2:00-0%3:00</td><td>%4 nodes</td></tr>").arg(row).arg(row % 9).arg(row % 9 + 1).arg(row * 3);
    html += QStringLiteral("</table>");
    // Pictures of an address nobody answers on loopback: they stay pending for the whole frame.
    for (int i = 0; i < 20; ++i)
        html += QStringLiteral("<p><img src=\"https://127.0.0.1:9/media/picture-%1-%2.png\"> Picture %1</p>").arg(i).arg(run);
    while (html.size() < 40 * 1024)
        html += QStringLiteral("<p class=\"text-primary\">Nodes in every region are checked each night, and the "
                               "<a href=\"https://127.0.0.1/help\">help pages</a> list what changes.</p>");
    return html;
}

void BM_HtmlFragmentFirstFrame(benchmark::State &state)
{
    setCurrentSkin(createSkin(QStringLiteral("mirrow")));
    int run = 0;
    for (auto _ : state) {
        HtmlContentView view;
        view.resize(400, 720);
        view.show();
        QCoreApplication::processEvents();
        const QString html = fortyKilobyteFragment(run++);
        QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = mirrow::bench::threadCpuMs();
        view.setFragment(html);
        QPainter painter(&frame);
        view.render(&painter);
        painter.end();
        state.counters["first_frame_ms"] = double(timer.nsecsElapsed()) / 1e6;
        state.counters["first_frame_cpu_ms"] = mirrow::bench::threadCpuMs() - cpuStart;
        QElapsedTimer parts;
        parts.start();
        const QString prepared = prepareHtmlFragment(html, buildHtmlStyleSheet(std::nullopt, HtmlTheme::current()));
        state.counters["rewrite_ms"] = double(parts.nsecsElapsed()) / 1e6;
        parts.restart();
        QTextDocument plain;
        plain.setHtml(prepared);
        state.counters["qt_parse_ms"] = double(parts.nsecsElapsed()) / 1e6;
        parts.restart();
        QTextDocument styled;
        styled.setDefaultStyleSheet(htmlSheetCss(buildHtmlStyleSheet(std::nullopt, HtmlTheme::current()), 14, &prepared));
        styled.setHtml(prepared);
        state.counters["qt_parse_styled_ms"] = double(parts.nsecsElapsed()) / 1e6;
        state.counters["pictures_pending"] = double(view.picturesPending());
    }
    setCurrentSkin(nullptr);
}

void BM_HtmlFragmentInDialogFirstFrame(benchmark::State &state)
{
    setCurrentSkin(createSkin(QStringLiteral("mirrow")));
    // The window the pages and their popup layers fill, under the theme.
    QWidget window;
    applyTheme(&window);
    window.resize(420, 720);
    window.show();
    QCoreApplication::processEvents();
    int run = 0;
    for (auto _ : state) {
        // The home pop-up's configuration, its notice the fragment.
        AppDialogConfig config;
        config.title = QStringLiteral("Notice");
        config.message = fortyKilobyteFragment(run++);
        config.textAlign = Qt::AlignLeft;
        config.buttonLabel = QStringLiteral("OK");
        config.checkboxValue = false;
        config.checkboxLabel = QStringLiteral("Do not show again");
        config.onCheckboxChanged = [](bool) {};
        QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = mirrow::bench::threadCpuMs();
        auto *dialog = new AppDialog(std::move(config));
        // The popup layer as the navigator lays a dialog over the page: made around the dialog (margins of
        // 24, the dialog centred), given the window's size, then shown.
        auto *layer = new QWidget(&window);
        auto *column = new QVBoxLayout(layer);
        column->setContentsMargins(24, 24, 24, 24);
        column->addWidget(dialog, 0, Qt::AlignCenter);
        layer->setGeometry(window.rect());
        layer->show();
        layer->raise();
        // What the event loop does before it paints: the layouts asked for by the new widgets run.
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QPainter painter(&frame);
        window.render(&painter);
        painter.end();
        state.counters["first_frame_ms"] = double(timer.nsecsElapsed()) / 1e6;
        const double frameCpu = mirrow::bench::threadCpuMs();
        state.counters["first_frame_cpu_ms"] = frameCpu - cpuStart;
        // A long text's height past the room is measured after the frame, for the body's scroll range: the turn
        // that does it, and the layouts and frame it asks for, are one more stretch of the UI thread's.
        QCoreApplication::processEvents();
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        painter.begin(&frame);
        window.render(&painter);
        painter.end();
        state.counters["scrolled_height"] = dialog->body()->content()->height();
        state.counters["scroll_range_cpu_ms"] = mirrow::bench::threadCpuMs() - frameCpu;
        state.counters["dialog_height"] = dialog->height();
        state.counters["dialog_width"] = dialog->width();
        delete layer;
    }
    setCurrentSkin(nullptr);
}

QJsonObject adItem(int displayTime)
{
    return QJsonObject{{"title", "Go VIP"},
                       {"field_type", "text"},
                       {"body", "<p><b>Go VIP</b> for the fastest nodes.</p>"},
                       {"field_display_time", displayTime},
                       {"field_auto_dismiss_time", 0},
                       {"field_behavior", QJsonArray{}}};
}

void shownAtRest(benchmark::State &state, bool dialog)
{
    setCurrentSkin(createSkin(QStringLiteral("mirrow")));
    for (auto _ : state) {
        QWidget window;
        window.resize(420, 720);
        window.show();
        AdViewDeps deps = AdViewDeps::standard();
        deps.logEvent = [](const QString &, const QVariantMap &) {};
        AdOverlay *overlay = dialog ? new AdOverlay(&window) : nullptr;
        auto *view = new AdView(PlacementPick{QStringLiteral("home_footer"), adItem(dialog ? 60 : 1)}, overlay, [] {},
                                deps, dialog ? static_cast<QWidget *>(overlay) : &window);
        if (overlay)
            overlay->insert(view);
        else
            view->setGeometry(0, 600, 420, 100), view->show();
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();

        state.counters["cpu_percent"] = mirrow::bench::cpuPercentWhileRunning(kShownMs);
    }
    ContentPlacements::reset();
    setCurrentSkin(nullptr);
}

void BM_AdBannerAtRest(benchmark::State &state) { shownAtRest(state, false); }
void BM_AdDialogAtRest(benchmark::State &state) { shownAtRest(state, true); }

BENCHMARK(BM_HtmlFragmentFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlFragmentInDialogFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdBannerAtRest)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdDialogAtRest)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
