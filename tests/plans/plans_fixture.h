#pragma once

#include <QApplication>
#include <QDateTime>

#include "account/account_fixture.h"
#include "core/i18n/locale_model.h"
#include "support/manual_clock.h"
#include "ui/plans/card_looks.h"
#include "ui/shell/skin/assets.h"
#include "ui/shell/skin/skin.h"

namespace mirrow::test {

// The two skins by the app id that selects them.
struct PlansSkin {
    const char *appId;
    const char *name;
};
inline const PlansSkin kPlansSkins[] = {{"vesk", "alias"}, {"mirrow", "product"}};
inline std::string plansSkinName(const ::testing::TestParamInfo<PlansSkin> &info) { return info.param.name; }

// A clock the test moves: every card asks it instead of the real one, and the plan card counts down on it.
struct TestClock {
    std::shared_ptr<ManualCountdownClock> ticks =
        std::make_shared<ManualCountdownClock>(QDateTime(QDate(2026, 12, 17), QTime(12, 0)).toMSecsSinceEpoch());
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(ticks->nowMs()); }
    app::CardClock clock() const
    {
        return [ticks = ticks] { return QDateTime::fromMSecsSinceEpoch(ticks->nowMs()); };
    }
};

// A signed-in record whose plan ends `secondsLeft` after the test clock's now, with `flow` bytes left (none:
// unlimited) and the order `oid`.
inline app::User planRecord(const TestClock &clock, qint64 secondsLeft, std::optional<double> flow = 5.0 * 1024 * 1024 * 1024,
                            const QString &oid = QStringLiteral("O-1"))
{
    app::User user;
    user.data = QJsonObject{{"status", "ok"}, {"token", QJsonObject{{"id", 17}, {"token", "tok-old"}}}};
    user.token = QStringLiteral("tok-old");
    user.uid = QStringLiteral("1001");
    user.name = QStringLiteral("demo");
    user.oid = oid;
    user.endTime = clock.now().addSecs(secondsLeft);
    user.flow = flow;
    user.point = 12;
    return user;
}

// The account models over the fake service with the English texts, and the skin of the case.
class PlansTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        runTask(app::LocaleModel::instance().loadBuiltInTranslations(QStringLiteral("en")));
    }
    void TearDown() override
    {
        app::setCurrentSkin(nullptr);
        app::assets::clearCache();
        AccountTest::TearDown();
    }
    static void useSkin(const char *appId)
    {
        app::setCurrentSkin(app::createSkin(QString::fromLatin1(appId)));
        app::assets::clearCache();
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    TestClock clock;
};

}  // namespace mirrow::test
