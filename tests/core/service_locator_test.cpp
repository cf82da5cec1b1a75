/*
 * Exercises the service locator from registration to lookup, covering dependency order, factory
 * failure, replacement and separation between threads. The tests share the locator that instance()
 * gives their thread, so the fixture resets it around each one. Asynchronous cases register first,
 * then run allReady() to its end before the final lookups.
 */
#include <gtest/gtest.h>

#include "async/async_result.h"
#include "core/service_locator.h"
#include "support/run_task.h"

using namespace mirrow;
using mirrow::app::ServiceLocator;
using mirrow::app::serviceKey;

namespace {

struct Base { int value = 1; };
struct Dependent { int fromBase = 0; };
struct Broken {};

class ServiceLocatorTest : public ::testing::Test {
protected:
    // Reassignment is switched back on here because one test turns it off on this same locator.
    void SetUp() override { locator.reset(); locator.setAllowReassignment(true); }
    void TearDown() override { locator.reset(); }
    ServiceLocator &locator = ServiceLocator::instance();
};

TEST_F(ServiceLocatorTest, StartsAFactoryOnlyWhenItsDependencyIsReady)
{
    AsyncEvent baseGate;
    QStringList order;
    locator.registerSingletonAsync<Base>([&]() -> QCoro::Task<std::shared_ptr<Base>> {
        // Suspends the factory until the test sets the gate, so the isReady check below runs while
        // Base is still pending.
        co_await baseGate;
        order.append("base");
        co_return std::make_shared<Base>(Base{5});
    });
    locator.registerSingletonWithDependencies<Dependent>(
        [&] {
            order.append("dependent");
            // This lookup needs Base to be ready, which the key list below ensures; the 5 from
            // Base{5} then replaces the default 0 in fromBase.
            return std::make_shared<Dependent>(Dependent{locator.get<Base>()->value});
        },
        {serviceKey<Base>()});

    EXPECT_FALSE(locator.isReady<Dependent>());
    baseGate.set();
    test::runTask(locator.allReady());
    EXPECT_EQ(order, (QStringList{"base", "dependent"}));
    EXPECT_EQ(locator.get<Dependent>()->fromBase, 5);
}

TEST_F(ServiceLocatorTest, GetCreatesASynchronousServiceThatNobodyAwaitedYet)
{
    int created = 0;
    locator.registerSingleton(std::make_shared<Base>());
    locator.registerSingletonWithDependencies<Dependent>(
        [&] {
            ++created;
            return std::make_shared<Dependent>();
        },
        {serviceKey<Base>()});
    locator.get<Dependent>();
    locator.get<Dependent>();
    EXPECT_EQ(created, 1);
}

TEST_F(ServiceLocatorTest, AFactoryFailureFailsTheReadinessWait)
{
    locator.registerSingletonAsync<Broken>([]() -> QCoro::Task<std::shared_ptr<Broken>> {
        throw std::runtime_error("factory failed");
        // Not reached, but co_return makes the lambda a coroutine, so the exception travels in the
        // task instead of leaving the factory call itself.
        co_return std::shared_ptr<Broken>();
    });
    EXPECT_THROW(test::runTask(locator.allReady()), std::runtime_error);
    EXPECT_THROW(locator.get<Broken>(), app::ServiceLocatorError);
}

TEST_F(ServiceLocatorTest, ReRegistrationReplacesOnlyWhenAllowed)
{
    locator.registerSingleton(std::make_shared<Base>(Base{1}));
    locator.registerSingleton(std::make_shared<Base>(Base{2}));
    EXPECT_EQ(locator.get<Base>()->value, 2);
    locator.setAllowReassignment(false);
    EXPECT_THROW(locator.registerSingleton(std::make_shared<Base>()), app::ServiceLocatorError);
    // The deliberate replacement needs no permission and leaves the service ready.
    locator.replaceSingleton(std::make_shared<Base>(Base{3}));
    ASSERT_TRUE(locator.isReady<Base>());
    EXPECT_EQ(locator.get<Base>()->value, 3);
}

TEST_F(ServiceLocatorTest, EachThreadHasItsOwnLocator)
{
    locator.registerSingleton(std::make_shared<Base>());
    // Starts true so that the check passes only if the thread really stored false before join()
    // returned.
    bool seenElsewhere = true;
    std::thread([&] { seenElsewhere = ServiceLocator::instance().isRegistered<Base>(); }).join();
    EXPECT_FALSE(seenElsewhere);
}

}  // namespace
