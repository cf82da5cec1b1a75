// The connect button, its ring and painter: the dashes, the turn while connecting, rest without animation,
// and the colours of each skin and routing scope.
#include "kit_fixture.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QtMath>

#include "home_test_support.h"
#include "support/case_names.h"
#include "ui/home/views/connect_area_values.h"
#include "ui/home/views/connect_button.h"
#include "ui/home/views/connect_control.h"
#include "ui/home/views/connect_ring.h"
#include "ui/home/views/connect_ring_painter.h"
#include "ui/home/views/connection_picture.h"

namespace mirrow::test {
namespace {

using app::ConnectRing;

// A point on the ring's circle at `radians` (clockwise from three o'clock on screen).
QPoint onRing(qreal side, qreal radians)
{
    // The circle's centre is (r, r), so a caller passes the image side less one. For a 200 px
    // image, side 199 gives r = 99.5, and angle 0 lands on (199, 100), the last column. Side 200
    // would give x = 200, outside the image.
    const qreal r = side / 2;
    return QPoint(qRound(r + r * std::cos(radians)), qRound(r + r * std::sin(radians)));
}

TEST(ConnectRingPainterTest, DrawsEachDashWhereItsSlotStarts)
{
    struct Case {
        int dashes;
        qreal startAngle;
        qreal sweep;
    };
    // The sweep is signed. With 12 dashes a slot is 0.5236 rad and the dash covers its first
    // 0.1418. With 30 dashes a slot is 0.2094 and the sweep is negative, so the dash runs
    // backwards from its slot's start.
    const Case cases[] = {
        {12, 0.0, 0.1418},
        {12, M_PI / 5, 0.1418},
        {30, -M_PI / 2, -0.1953},
    };
    constexpr int kSide = 200;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dashes << " dashes from " << c.startAngle);
        // The expected sweeps are written to four decimals, which sets this tolerance.
        EXPECT_NEAR(app::ConnectRingPainter::dashSweep(c.dashes), c.sweep, 1e-4);
        QImage image(kSide, kSide, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const app::ConnectRingPainter ring(Qt::red, 4, c.startAngle, c.dashes);
        ring.paint(painter, QSizeF(kSide, kSide));
        painter.end();
        const qreal slot = 2 * M_PI / c.dashes;
        for (int i = 0; i < c.dashes; ++i) {
            const qreal start = c.startAngle + slot * i;
            EXPECT_NEAR(ring.dashStart(i), start, 1e-9);
            // Inside the dash: painted. In the middle of the gap after it: the page shows through.
            const qreal inDash = start + c.sweep / 2;
            // A backwards dash ends at its start, so either way the gap runs from the dash's end to the next slot.
            const qreal gapMiddle = start + (slot + c.sweep) / 2;
            // For the first dash of 12 from angle 0, the dash covers 0 to 0.1418 and the next
            // starts at 0.5236, so the samples fall at 0.0709 inside the dash and 0.3327 in the
            // gap.
            EXPECT_GT(qAlpha(image.pixel(onRing(kSide - 1, inDash))), 0) << "dash " << i;
            // With 30 dashes the gap is 0.2094 - 0.1953 = 0.0141 rad, about 1.4 px at a radius of
            // 100, too narrow to sample one pixel in it reliably. With 12 it is 0.3818 rad, about
            // 38 px.
            if (c.dashes == 12) {
                EXPECT_EQ(qAlpha(image.pixel(onRing(kSide - 1, gapMiddle))), 0) << "gap after dash " << i;
            }
        }
    }
}

class ConnectRingTest : public ::testing::Test {
protected:
    // Two configs from here differ in their motion alone, so a test can change one other field and
    // know what it is measuring.
    ConnectRing::Config config(bool spinning, bool reverse = false) const
    {
        return {.colour = Qt::green, .size = 140, .strokeWidth = 10, .childPadding = 10, .dashCount = 12,
                .spinning = spinning, .reverse = reverse};
    }
};

TEST_F(ConnectRingTest, TurnsWhileSpinningAndStopsWhereItStands)
{
    QWidget window;
    auto *ring = new ConnectRing(config(false), nullptr, &window);
    window.show();
    EXPECT_FALSE(ring->isAnimating());
    EXPECT_EQ(runningClocks(&window), 0) << "a ring at rest runs no clock";
    // A ring that has not turned yet stands at -pi. The next test relies on this to tell a
    // restarted turn from a continued one.
    EXPECT_NEAR(ring->angle(), -M_PI, 1e-9);

    ring->setMotion(true, false);
    ASSERT_TRUE(ring->isAnimating());
    const qreal first = ring->angle();
    ASSERT_TRUE(spinUntil([&] { return ring->angle() > first + 0.2; })) << "forwards: the angle grows";

    ring->setMotion(false, false);
    EXPECT_FALSE(ring->isAnimating());
    const qreal stopped = ring->angle();
    // Gives a clock left running by mistake the time to move the angle, which the exact comparison
    // below would then catch.
    QTest::qWait(100);
    EXPECT_DOUBLE_EQ(ring->angle(), stopped);
    EXPECT_EQ(runningClocks(&window), 0);

    // Stopping while the direction flips keeps the ring where it stands.
    ring->setMotion(true, false);
    ring->setMotion(false, true);
    // Not an exact comparison, because the ring may turn a little between the two calls above. A
    // jump to another starting angle for the new direction would exceed the margin.
    EXPECT_NEAR(ring->angle(), stopped, 0.2);

    ring->setMotion(true, true);
    ASSERT_TRUE(ring->isAnimating());
    const qreal reversed = ring->angle();
    ASSERT_TRUE(spinUntil([&] {
        const qreal now = ring->angle();
        // The lower bound rejects a sudden drop of half a turn or more, so a jump to another angle
        // is not taken for a backwards turn.
        return now < reversed - 0.2 && now > reversed - M_PI;
    })) << "backwards: the angle shrinks";
}

TEST_F(ConnectRingTest, UnchangedMotionLeavesTheTurnAlone)
{
    QWidget window;
    auto *ring = new ConnectRing(config(true), nullptr, &window);
    window.show();
    // The ring must be well clear of its starting angle first: a restart would put it back near
    // -3.14, below the -2.84 or more recorded here, and the comparison after setConfig would fail.
    ASSERT_TRUE(spinUntil([&] { return ring->angle() > -M_PI + 0.3; }));
    const qreal before = ring->angle();
    ConnectRing::Config recoloured = config(true);
    recoloured.colour = Qt::red;
    recoloured.dashCount = 30;
    ring->setConfig(recoloured);
    EXPECT_GE(ring->angle(), before) << "a new colour or dash count does not restart the turn";
    EXPECT_TRUE(ring->isAnimating());
}

TEST_F(ConnectRingTest, AHiddenRingPausesItsTurn)
{
    QWidget window;
    auto *ring = new ConnectRing(config(true), nullptr, &window);
    window.show();
    ASSERT_TRUE(ring->isAnimating());
    window.hide();
    EXPECT_FALSE(ring->isAnimating());
    EXPECT_EQ(runningClocks(&window), 0);
    window.show();
    EXPECT_TRUE(ring->isAnimating());

    // A ring made while hidden starts turning only once shown.
    QWidget hidden;
    auto *later = new ConnectRing(config(true), nullptr, &hidden);
    EXPECT_FALSE(later->isAnimating());
    hidden.show();
    EXPECT_TRUE(later->isAnimating());
}

// What the control should show for one status. The brightness is checked twice: as the alpha of
// the ring's colour and as the opacity of the picture.
struct StatusCase {
    const char *word;
    bool tunneled;
    int dashes;
    bool spinning;
    bool reverse;
    bool glow;
    qreal brightness;
};

// The tunnel flag alone does not decide the brightness: "connecting" goes from half to full once
// tunneled, while "disconnecting" is back at half with the tunnel still up. The 30 dashes and the
// glow belong to "connected", the reverse turn to "disconnecting".
const StatusCase kStatusCases[] = {
    {"disconnected", false, 12, false, false, false, 0.5},
    {"connecting", false, 12, true, false, false, 0.5},
    {"connecting", true, 12, true, false, false, 1.0},
    {"connected", true, 30, false, false, true, 1.0},
    {"disconnecting", true, 12, true, true, false, 0.5},
};

struct ControlCase {
    SkinCase skin;
    StatusCase status;
    bool global;
};

// Crosses the skins with the five statuses and both routing scopes, ten cases for each skin. A row
// added to either table is picked up here.
std::vector<ControlCase> controlCases()
{
    std::vector<ControlCase> cases;
    for (const SkinCase &skin : kSkinCases)
        for (const StatusCase &status : kStatusCases)
            for (bool global : {true, false})
                cases.push_back({skin, status, global});
    return cases;
}

std::string controlCaseName(const ::testing::TestParamInfo<ControlCase> &info)
{
    const ControlCase &c = info.param;
    // "connecting" stands twice in the status table, so the tunneled suffix is what keeps the two
    // names apart. GoogleTest requires unique names within a suite.
    return testsupport::caseName(std::string(c.skin.skinName) + "_" + c.status.word +
                                 (c.status.tunneled ? "_tunneled" : "") + (c.global ? "_global" : "_split"));
}

// The expected skin values, written out so a slip in the table is caught.
struct SkinExpectation {
    const char *appId;
    int button;
    int ring;
    qreal stroke;
    // Colours are 0xAARRGGBB, so the leading FF means fully opaque.
    QRgb face;
    QRgb global;
    QRgb split;
};
const SkinExpectation kSkinExpectations[] = {
    {"vesk", 140, 134, 6, 0xFFF2F2F7, 0xFFF8B500, 0xFFEB363A},
    {"mirrow", 150, 140, 10, 0xFF122439, 0xFFF76525, 0xFF0EBA6C},
};

// A page of the skin's colour holding a connect control in the middle.
QWidget *pageWith(app::ConnectControl *&control)
{
    // Hands the control back through the reference. Adding it to the layout makes it a child of
    // the page, so the pointer is good for as long as the page lives. The skin's colour is read
    // here, so the skin must already be current when the page is built.
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, app::Skin::current().pageBackgroundColour());
    page->setPalette(palette);
    auto *layout = new QVBoxLayout(page);
    control = new app::ConnectControl;
    layout->addWidget(control, 0, Qt::AlignCenter);
    return page;
}

class ConnectControlTest : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ConnectControlTest, ShowsTheStatusInTheSkinsColours)
{
    const ControlCase &c = GetParam();
    app::ConnectControl *control = nullptr;
    KitWindow window(QString::fromLatin1(c.skin.appId), [&] { return pageWith(control); });
    const SkinExpectation *skin = nullptr;
    for (const SkinExpectation &row : kSkinExpectations)
        if (QLatin1String(row.appId) == QLatin1String(c.skin.appId))
            skin = &row;
    // Stops the test when a skin in the case list has no row in the expectations table, before the
    // null pointer is used.
    ASSERT_TRUE(skin);

    ASSERT_TRUE(control);
    // Without a path the picture settles on its fallback; left pending, it would show nothing and
    // the fallback check below would fail.
    control->setPicturePath(std::nullopt);
    control->setState({QString::fromLatin1(c.status.word), c.status.tunneled, c.global});
    window.settle();

    const QColor mode = QColor::fromRgba(c.global ? skin->global : skin->split);
    const ConnectRing::Config &ring = control->ring()->config();
    EXPECT_EQ(ring.dashCount, c.status.dashes);
    EXPECT_EQ(ring.spinning, c.status.spinning);
    EXPECT_EQ(control->ring()->isAnimating(), c.status.spinning);
    // The direction means nothing for a ring at rest, so it is compared for the turning statuses
    // alone.
    if (c.status.spinning) {
        EXPECT_EQ(ring.reverse, c.status.reverse);
    }
    // rgb() leaves the alpha out. The ring is dimmed through its alpha, which the next line
    // compares with the brightness.
    EXPECT_EQ(ring.colour.rgb(), mode.rgb());
    EXPECT_NEAR(ring.colour.alphaF(), c.status.brightness, 0.01);
    EXPECT_EQ(ring.size, skin->ring);
    EXPECT_EQ(ring.strokeWidth, skin->stroke);
    EXPECT_EQ(control->button()->style().size, skin->button);
    EXPECT_EQ(control->button()->style().face.rgba(), skin->face);
    EXPECT_NEAR(control->picture()->opacity(), c.status.brightness, 1e-9);
    EXPECT_TRUE(control->picture()->showsFallback());
    if (c.status.glow) {
        EXPECT_EQ(control->button()->glowColour().rgba(), mode.rgba());
        EXPECT_EQ(control->button()->glowSpread(), 20);
    } else {
        EXPECT_EQ(control->button()->glowSpread(), 0);
    }

    // Once eased in, only a turning ring keeps a clock running.
    ASSERT_TRUE(spinUntil([&] { return runningClocks(control) == (c.status.spinning ? 1 : 0); }));

    int taps = 0;
    QObject::connect(control, &app::ConnectControl::tapped, [&] { ++taps; });
    QTest::mouseClick(control->button(), Qt::LeftButton, {}, control->button()->rect().center());
    // The glow's room around the face does not answer.
    QTest::mouseClick(control->button(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(taps, 1);

    // The click above can leave the button focused, and focus changes its face, so it is dropped
    // before the screenshot.
    control->button()->clearFocus();
    window.settle();
    // One routing scope is enough for the pictures. The suffix keeps the two "connecting" shots
    // from sharing a file name.
    if (c.global)
        saveScreenshot(control, QStringLiteral("connect-%1%2").arg(QString::fromLatin1(c.status.word),
                                                                    c.status.tunneled ? "-tunneled" : ""),
                       QString::fromLatin1(c.skin.skinName));
}

INSTANTIATE_TEST_SUITE_P(Statuses, ConnectControlTest, ::testing::ValuesIn(controlCases()), controlCaseName);

// Pending and "no picture" are different states: a new picture is pending and shows no fallback,
// an empty path brings the fallback, and setPending() takes it away again.
TEST(ConnectPictureTest, ShowsNothingWhilePendingThenThePictureOrTheFallback)
{
    app::ConnectionPicture picture;
    EXPECT_TRUE(picture.isPending());
    EXPECT_FALSE(picture.showsFallback());
    picture.setPath(QStringLiteral("assets/images/icon.png"));
    EXPECT_FALSE(picture.showsFallback());
    picture.setPath(std::nullopt);
    EXPECT_TRUE(picture.showsFallback());
    picture.setPending();
    EXPECT_FALSE(picture.showsFallback());
}

TEST(ConnectButtonTest, KeyboardPressTapsAndFocusChangesTheFace)
{
    app::ConnectControl *control = nullptr;
    KitWindow window(QStringLiteral("mirrow"), [&] { return pageWith(control); });
    window.settle();
    int taps = 0;
    QObject::connect(control, &app::ConnectControl::tapped, [&] { ++taps; });
    control->button()->setFocus();
    QTest::keyClick(control->button(), Qt::Key_Space);
    // A press and its release together count as one tap.
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(control->button()->focusPolicy(), Qt::StrongFocus);
    saveScreenshot(control, QStringLiteral("connect-focused"), QStringLiteral("product"));
}


// A paint device that keeps the style of each brush painted with, and draws nothing.
class BrushRecorder final : public QPaintDevice {
public:
    QPaintEngine *paintEngine() const override { return &m_engine; }
    const QList<Qt::BrushStyle> &brushes() const { return m_engine.brushes; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 400;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        // Qt divides this metric by the same scale to get the pixel ratio, so returning the scale
        // means 1.0. The default of 1 below would give a ratio close to zero.
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 1;
        }
    }

private:
    struct Engine final : QPaintEngine {
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &state) override
        {
            // The painter reports pen, transform and other changes here too. Without this test the
            // unchanged brush would be recorded again for each of them.
            if (state.state() & QPaintEngine::DirtyBrush)
                brushes.append(state.brush().style());
        }
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawEllipse(const QRectF &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        Type type() const override { return QPaintEngine::User; }
        QList<Qt::BrushStyle> brushes;
    };
    // Mutable because paintEngine() is const yet must return a pointer the painter can change.
    mutable Engine m_engine;
};

// The glow is solid to the face's edge plus its spread, then fades to nothing over the blur. It is drawn with
// plain colours: Qt keeps a colour table for every distinct gradient it fills, and an easing glow made a new
// gradient each frame of every connect and disconnect.
TEST(ConnectButtonTest, GlowFadesOutOverItsBlurWithPlainColours)
{
    struct Case {
        qreal blur;
        qreal spread;
    };
    // A usual fade, a hard edge without blur, and a blur wider than the spread. For {10, 20} the
    // glow is solid to 50 + 20 = 70 px from the centre, about half strength at 75, faint at 79 and
    // gone by 82.
    const Case cases[] = {{10, 20}, {0, 20}, {20, 5}};
    const QColor colour(20, 160, 240, 200);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "blur " << c.blur << ", spread " << c.spread);
        app::ConnectButton button({100, Qt::white, Qt::white});
        button.resize(button.sizeHint());
        // Hidden, the glow takes its full level at once instead of easing in.
        button.setGlow(colour, c.blur, c.spread);
        QImage image(button.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Without the window's background, so the glow's own alpha shows.
        button.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        const QPoint centre = button.rect().center();
        const auto alphaAt = [&](qreal distance) { return qAlpha(image.pixel(centre + QPoint(qRound(distance), 0))); };
        // 50 is half of the 100 px face. The sample one pixel inside this edge, at 69 or 54 px,
        // still lies beyond the white face, so it reads the glow itself.
        const qreal solidEdge = 50 + c.spread;
        EXPECT_NEAR(alphaAt(solidEdge - 1), 200, 4);
        EXPECT_NEAR(QColor::fromRgba(image.pixel(centre + QPoint(qRound(solidEdge) - 1, 0))).hue(), colour.hue(), 3);
        if (c.blur > 0) {
            EXPECT_NEAR(alphaAt(solidEdge + c.blur / 2), 100, 12);
            EXPECT_LT(alphaAt(solidEdge + c.blur * 0.9), 40);
        }
        // Checked when the sample still falls inside the button, since a pixel beyond the image
        // cannot be read.
        if (solidEdge + c.blur + 2 < button.width() / 2) {
            EXPECT_EQ(alphaAt(solidEdge + c.blur + 2), 0);
        }

        BrushRecorder recorder;
        button.render(&recorder, QPoint(), QRegion(), QWidget::RenderFlags());
        // With nothing recorded the loop below would pass without checking a single brush.
        ASSERT_FALSE(recorder.brushes().isEmpty());
        for (Qt::BrushStyle style : recorder.brushes())
            EXPECT_TRUE(style == Qt::SolidPattern || style == Qt::NoBrush) << "brush style " << style;
    }
}

}  // namespace
}  // namespace mirrow::test
