// The pooled row view on its own, offscreen: which rows exist as widgets at each scroll position, a reset
// asked for by a row's own tap, and the keyboard walking past the built rows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <functional>

#include "ui/shell/widgets/pooled_rows_view.h"

namespace mirrow::test {
namespace {

constexpr int kRowHeight = 40;  // px
constexpr int kSpacing = 10;    // px
constexpr int kViewHeight = 500;

struct PooledView {
    explicit PooledView(int count)
    {
        view.setRowHeight(kRowHeight);
        view.setSpacing(kSpacing);
        view.setRowMaker([this](int index) {
            auto *row = new QPushButton(QStringLiteral("Row %1").arg(index));
            row->setObjectName(QStringLiteral("row_%1").arg(index));
            QObject::connect(row, &QPushButton::clicked, [this, index] {
                if (onTap)
                    onTap(index);
            });
            return row;
        });
        view.resize(300, kViewHeight);
        view.show();
        view.reset(count);
        settle();
    }
    // The event loop's turns until the rows around the view are made, and those that left deleted.
    static void settle()
    {
        for (int turn = 0; turn < 50; ++turn)
            QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QList<int> built() const
    {
        QList<int> indexes;
        for (QWidget *row : view.rowWidgets())
            indexes.append(row->objectName().mid(4).toInt());
        return indexes;
    }
    app::PooledRowsView view;
    std::function<void(int)> onTap;
};

struct ScrollCase {
    const char *name;
    int count;
    // Where the view is scrolled to, as a row index; -1 the end.
    int scrolledTo;
    int firstBuilt;
    int lastBuilt;
};

// A row is 50 px with its gap and the view 500 px: the rows of the view and of a screen on either side, those
// in view at once and the others over the next turns of the event loop.
const ScrollCase kScrollCases[] = {
    {"Empty", 0, 0, 0, -1},
    {"FewerThanAScreen", 4, 0, 0, 3},
    {"AtTheTop", 10'000, 0, 0, 19},
    {"InTheMiddle", 10'000, 5'000, 4'990, 5'019},
    {"AtTheEnd", 10'000, -1, 9'979, 9'999},
};

class PooledRowsScroll : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(PooledRowsScroll, BuildsTheRowsOfTheViewAndAScreenAround)
{
    const ScrollCase &c = GetParam();
    PooledView pooled(c.count);
    QScrollBar *bar = pooled.view.verticalScrollBar();
    bar->setValue(c.scrolledTo < 0 ? bar->maximum() : c.scrolledTo * (kRowHeight + kSpacing));
    for (QRect inView = pooled.view.viewport()->rect(); int index : {c.firstBuilt, c.lastBuilt}) {
        if (c.count > 0 && inView.intersects(pooled.view.rowRect(index))) {
            EXPECT_TRUE(pooled.view.rowWidget(index)) << "row " << index << " is in view before any event";
        }
    }
    pooled.settle();
    QList<int> expected;
    for (int i = c.firstBuilt; i <= c.lastBuilt; ++i)
        expected.append(i);
    EXPECT_EQ(pooled.built(), expected);
    EXPECT_EQ(pooled.view.viewport()->findChildren<QPushButton *>().size(), expected.size()) << "rows that left are gone";
    for (QWidget *row : pooled.view.rowWidgets())
        EXPECT_EQ(row->geometry(), pooled.view.rowRect(row->objectName().mid(4).toInt()));
    if (c.count > 0) {
        const int last = c.scrolledTo < 0 ? c.count - 1 : std::min(c.count - 1, c.scrolledTo);
        EXPECT_TRUE(pooled.view.rowWidget(last)->isVisible());
        EXPECT_TRUE(pooled.view.viewport()->rect().intersects(pooled.view.rowRect(last)));
    }
}

INSTANTIATE_TEST_SUITE_P(Positions, PooledRowsScroll, ::testing::ValuesIn(kScrollCases),
                         [](const auto &param) { return std::string(param.param.name); });

TEST(PooledRowsView, ARowsTapThatResetsTheListLeavesItWhole)
{
    PooledView pooled(100);
    int taps = 0;
    pooled.onTap = [&](int) {
        ++taps;
        pooled.view.reset(50);
    };
    QTest::mouseClick(pooled.view.rowWidget(3), Qt::LeftButton);
    pooled.settle();
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(pooled.view.count(), 50);
    EXPECT_EQ(pooled.built().first(), 0);
    QTest::mouseClick(pooled.view.rowWidget(3), Qt::LeftButton);
    EXPECT_EQ(taps, 2) << "the rebuilt row takes taps";
}

TEST(PooledRowsView, TheKeyboardWalksPastTheRowsBuilt)
{
    PooledView pooled(10'000);
    pooled.view.window()->activateWindow();
    QWidget *row = pooled.view.rowWidget(0);
    row->setFocus(Qt::TabFocusReason);
    // Two screens of Tab presses: each row that takes the focus scrolls into view and builds those below it.
    for (int i = 0; i < 2 * kViewHeight / (kRowHeight + kSpacing); ++i) {
        QWidget *focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        QTest::keyClick(focused, Qt::Key_Tab);
        pooled.settle();
    }
    QWidget *focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->objectName(), QStringLiteral("row_%1").arg(2 * kViewHeight / (kRowHeight + kSpacing)));
    EXPECT_TRUE(pooled.view.viewport()->rect().contains(focused->geometry()));
}

}  // namespace
}  // namespace mirrow::test
