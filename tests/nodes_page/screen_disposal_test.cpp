// The release step of screens: what a screen made stops and goes in the order given, once; what it only
// borrowed stops reaching it.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>

#include "support/run_task.h"
#include "ui/shell/screen_disposal.h"

namespace mirrow::test {
namespace {

// A screen with a ticking timer of its own, a timer lent by someone else, an animation and a text field,
// released in its destructor.
class TickingScreen : public QWidget {
public:
    TickingScreen(QTimer *lent, int *ticks) : m_lent(lent)
    {
        m_own = new QTimer(this);
        m_own->setInterval(5);
        connect(m_own, &QTimer::timeout, this, [ticks] { ++*ticks; });
        m_own->start();
        connect(lent, &QTimer::timeout, this, [ticks] { ++*ticks; });
        m_fade = new QVariantAnimation(this);
        m_fade->setDuration(10'000);
        m_fade->setStartValue(0);
        m_fade->setEndValue(1);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [ticks] { ++*ticks; });
        m_fade->start();
        m_field = new QLineEdit(this);
        connect(m_field, &QLineEdit::textChanged, this, [ticks] { ++*ticks; });
    }
    ~TickingScreen() override
    {
        app::ScreenDisposal(this).timer(m_own).timer(m_lent).animation(m_fade).control(m_field).run();
    }
    QPointer<QTimer> m_own;
    QPointer<QTimer> m_lent;
    QPointer<QVariantAnimation> m_fade;
    QLineEdit *m_field = nullptr;
};

TEST(ScreenDisposal, NoTimerOrAnimationOfADisposedScreenFires)
{
    int ticks = 0;
    QTimer lent;
    lent.setInterval(5);
    lent.start();
    auto *screen = new TickingScreen(&lent, &ticks);
    ASSERT_TRUE(spinUntil([&] { return ticks > 3; }));
    QPointer<QTimer> own = screen->m_own;
    QPointer<QVariantAnimation> fade = screen->m_fade;
    delete screen;
    const int atDisposal = ticks;
    QTest::qWait(60);
    EXPECT_EQ(ticks, atDisposal);
    EXPECT_TRUE(own.isNull());
    EXPECT_TRUE(fade.isNull());
    // The lent timer belongs to someone else: stopped for this screen, never deleted.
    EXPECT_FALSE(lent.isActive());
}

// Qt's style-sheet style forgets a widget's cached rules when the widget's destroyed() reaches it; a control
// cut off from that keeps them for good under its address. So disposal cuts the control's other signals only.
TEST(ScreenDisposal, ADisposedControlStopsReachingTheScreenButStillTellsItIsGone)
{
    int ticks = 0;
    QTimer lent;
    auto *screen = new TickingScreen(&lent, &ticks);
    QLineEdit *field = screen->m_field;
    bool toldGone = false;
    QObject watcher;
    QObject::connect(field, &QObject::destroyed, &watcher, [&] { toldGone = true; });
    app::ScreenDisposal(screen).control(field).run();
    const int atDisposal = ticks;
    field->setText(QStringLiteral("typed after the screen let go"));
    EXPECT_EQ(ticks, atDisposal) << "the screen's own listener was cut";
    delete screen;
    EXPECT_TRUE(toldGone);
}

TEST(ScreenDisposal, StepsRunInTheirOrderOnceAndSkipWhatIsGone)
{
    QWidget screen;
    QStringList order;
    QPointer<QTimer> dropped = new QTimer(&screen);
    delete dropped.data();
    app::ScreenDisposal disposal(&screen);
    disposal.step([&] { order.append("first"); }).timer(dropped).step([&] { order.append("second"); });
    disposal.run();
    disposal.run();
    EXPECT_EQ(order, (QStringList{"first", "second"}));
}

TEST(ScreenDisposal, FocusLeavesTheScreenFirst)
{
    QWidget window;
    auto *field = new QLineEdit(&window);
    window.show();
    field->setFocus();
    QApplication::processEvents();
    app::ScreenDisposal(&window).focus(field).run();
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(field->focusPolicy(), Qt::NoFocus);
}

}  // namespace
}  // namespace mirrow::test
