// The node list with 1,000 nodes (an admin's view: every node a row with its diagnostics), offscreen:
// "BuildRows" turns the store's lists into rows; "ResetModel" hands them to the view's model and opens every
// group; "ScrollFrame" scrolls the view by one step and paints the visible rows, as one frame of a scroll.
// A frame well under 16 ms keeps scrolling smooth.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTreeView>

#include "ui/nodes/node_list_delegate.h"
#include "ui/nodes/node_list_model.h"
#include "ui/nodes/node_list_rows.h"

using namespace mirrow::app;

namespace {

// With 25 countries of 4 regions, the region key repeats every 100 nodes, so the 1,000 nodes fill
// 100 regions with 10 each.
constexpr int kNodes = 1000;
constexpr int kCountries = 25;
constexpr int kRegionsPerCountry = 4;

NodeListInput thousandNodes()
{
    NodeListInput input;
    input.type = QStringLiteral("regular");
    input.admin = true;
    for (int i = 0; i < kNodes; ++i) {
        const int country = i % kCountries;
        const QString region = QStringLiteral("c%1_r%2").arg(country).arg((i / kCountries) % kRegionsPerCountry);
        Node node;
        node.id = QString::number(i);
        node.name = QStringLiteral("Node %1").arg(i);
        node.region = region;
        node.type = input.type;
        node.provider = QStringLiteral("Provider");
        node.isp = QStringList{QStringLiteral("acme"), QStringLiteral("beta")};
        node.tlsMode = QStringLiteral("tls13");
        node.version = QStringLiteral("2.1");
        // Nodes that share a region have equal `i % 100`, hence equal `i % 10`: a region lands
        // wholly in `disabled` or wholly in `enabled`. Nodes 37 and 137 both go to enabled c12_r1.
        node.latencyMs = 40 + i % 200;
        (i % 10 == 0 ? input.disabled : input.enabled)[region].append(node);
        // The first 100 nodes visit each region once. Those with `i` divisible by 3 leave their
        // region without a weight, and node 7 gives c7_r0 an explicit 0.
        if (i < kCountries * kRegionsPerCountry && i % 3)
            input.weights.insert(region, i % 7);
    }
    input.maskedTitle = [](const QString &index) { return QStringLiteral("Line ") + index; };
    return input;
}

void BuildRows(benchmark::State &state)
{
    // Built ahead of the loop, so making the nodes is not timed.
    const NodeListInput input = thousandNodes();
    for (auto _ : state)
        benchmark::DoNotOptimize(buildNodeListRows(input));
}
BENCHMARK(BuildRows)->Unit(benchmark::kMillisecond);

struct ListView {
    ListView()
    {
        view.setModel(&model);
        view.setHeaderHidden(true);
        view.setUniformRowHeights(false);
        // Makes the scroll bar count in pixels, which the step and the height counter in
        // ScrollFrame rely on.
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // The view does not own its delegate; the parent argument gets it deleted.
        view.setItemDelegate(new NodeListDelegate([](const QString &, int) { return QPixmap(); }, &view));
        view.resize(420, 640);
        view.show();
        QApplication::processEvents();
    }
    // Declared before the view, so it is destroyed after it.
    NodeListModel model;
    QTreeView view;
};

void ResetModel(benchmark::State &state)
{
    const QList<NodeListRow> rows = buildNodeListRows(thousandNodes()).rows;
    ListView list;
    for (auto _ : state) {
        list.model.setRows(rows);
        list.view.expandAll();
        // Runs the pending layout and paint inside the timed pass.
        QApplication::processEvents();
    }
}
BENCHMARK(ResetModel)->Unit(benchmark::kMillisecond);

void ScrollFrame(benchmark::State &state)
{
    ListView list;
    list.model.setRows(buildNodeListRows(thousandNodes()).rows);
    list.view.expandAll();
    QApplication::processEvents();
    QScrollBar *bar = list.view.verticalScrollBar();
    QImage frame(list.view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        // Steps 120 px and wraps near the end: with a maximum of 1000, step 8 gives 960 and step 9
        // gives 80. The `max` avoids a modulo by zero when all rows fit.
        bar->setValue((step++ * 120) % std::max(1, bar->maximum()));
        QPainter painter(&frame);
        list.view.viewport()->render(&painter);
    }
    state.counters["rows"] = double(list.model.rowCount());
    // The scroll range: content height less one viewport.
    state.counters["scroll_height_px"] = double(bar->maximum());
}
BENCHMARK(ScrollFrame)->Unit(benchmark::kMillisecond);

}  // namespace
