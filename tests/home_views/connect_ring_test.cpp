#include "kit_fixture.h"

#include <QtMath>

#include "ui/home/views/connect_area_values.h"
#include "ui/home/views/connect_ring_painter.h"

namespace mirrow::test {
namespace {

TEST(ConnectRingPainterTest, DashesNearlyCloseWhenConnected)
{
    EXPECT_NEAR(app::ConnectRingPainter::dashSweep(12), 0.1418, 1e-4);
    EXPECT_NEAR(app::ConnectRingPainter::dashSweep(30), -0.1953, 1e-4);
}

}  // namespace
}  // namespace mirrow::test
