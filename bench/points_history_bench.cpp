// The points history with 5,000 entries, offscreen: "FirstFrame" hands the list to the page's model and
// paints the table's first screen, as the page does when the fetch answers; "ScrollFrame" scrolls one step
// and paints. The texts of a row are worked out when it is first drawn, so both stay well under 16 ms
// whatever the length of the history.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

#include "api/account/points_records.h"
#include "ui/referral/points_history_page.h"

using namespace mirrow::app;

namespace {

constexpr int kEntries = 5000;

QList<QJsonObject> historyOf(int count)
{
    static const char *const kTypes[] = {"referral", "referee_buy", "redeem", "redeem_sc", "redeem_usdt", "adjustment"};
    const QDateTime start(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC);
    QList<QJsonObject> items;
    for (int i = 0; i < count; ++i) {
        QJsonObject item{{"type", QString::fromLatin1(kTypes[i % 6])},
                         {"points", (i % 3 ? 50 : -70)},
                         {"created", start.addSecs(qint64(i) * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                         {"desc", QStringLiteral("Plan %1").arg(i % 12)},
                         {"amount", QStringLiteral("%1.5").arg(i % 40)},
                         {"currency", "usd"},
                         {"status", i % 2 ? "enable" : "used"}};
        if (i % 6 == 3)
            item.insert("cardno", QStringLiteral("GIFT-%1").arg(i));
        items.append(normalisePointsHistoryItem(item));
    }
    sortPointsHistory(items);
    return items;
}

struct HistoryScreen {
    HistoryScreen()
    {
        page.resize(420, 720);
        page.show();
        QApplication::processEvents();
    }
    void paint()
    {
        QPainter painter(&frame);
        page.table()->viewport()->render(&painter);
    }
    PointsHistoryPage page;
    QImage frame{QSize(420, 720), QImage::Format_ARGB32_Premultiplied};
};

void FirstFrame(benchmark::State &state)
{
    const QList<QJsonObject> entries = historyOf(kEntries);
    HistoryScreen screen;
    for (auto _ : state) {
        screen.page.model()->setEntries(entries);
        QApplication::processEvents();
        screen.paint();
    }
    state.counters["rows"] = double(screen.page.model()->rowCount());
}
BENCHMARK(FirstFrame)->Unit(benchmark::kMillisecond);

void ScrollFrame(benchmark::State &state)
{
    HistoryScreen screen;
    screen.page.model()->setEntries(historyOf(kEntries));
    QApplication::processEvents();
    QScrollBar *bar = screen.page.table()->verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        bar->setValue((step++ * 120) % std::max(1, bar->maximum()));
        screen.paint();
    }
}
BENCHMARK(ScrollFrame)->Unit(benchmark::kMillisecond);

}  // namespace
