/*
 * Puts a process-wide set of platform fakes in place for a test and takes it away again.
 * Construction resets the app's global state, empties the platform registry and fills it with
 * fakes; destruction empties the registry and resets the state once more. The fakes a test steers
 * are shared with the members of FakePlatform, so a change made there reaches the app through the
 * registry, while the fixed ones are private to this code. Since registry and state are global,
 * two FakePlatform objects alive at once would disturb each other.
 */
#include "fake_platform.h"

#include "async/async_result.h"
#include "core/app_engine.h"
#include "core/boot_stage.h"
#include "core/guarded_scope.h"
#include "core/identity/app_identity.h"
#include "core/identity/device_context.h"
#include "core/identity/launch_params.h"
#include "core/analytics/analytics_service.h"
#include "core/i18n/locale_model.h"
#include "core/logs/app_log.h"
#include "core/logs/log_shipping_agent.h"
#include "core/secure/storage_key.h"
#include "core/service_locator.h"
#include "platform/platform_error.h"
#include "platform/platform_registry.h"
#include "observability/observability_fakes.h"

namespace mirrow::test {
namespace {

class FakePackageInfo final : public platform::PackageInfo {
public:
    platform::PackageInfoValues info() const override
    {
        return {QStringLiteral("MirrowVPN"), QStringLiteral("com.quenlark.macos"), QStringLiteral("3.2.0"),
                QStringLiteral("320")};
    }
};

class FakeFolderPaths final : public platform::FolderPaths {
public:
    explicit FakeFolderPaths(QString root) : m_root(std::move(root)) {}
    QString applicationSupport() const override { return m_root; }
    QString documents() const override { return m_root; }
    QString temporary() const override { return m_root; }

private:
    QString m_root;
};

class FakeScreen final : public platform::ScreenInfo {
public:
    platform::ScreenMetrics firstView() const override { return {QSize(840, 1440), 2.0}; }
};

}  // namespace

QCoro::Task<std::optional<QString>> FakeClipboard::text()
{
    // The event is local and nothing sets it, so the caller stays suspended here for good.
    if (hang) {
        AsyncEvent never;
        co_await never;
    }
    co_return std::optional<QString>(content);
}

QCoro::Task<platform::DeviceRecord> FakeDeviceInfo::deviceRecord()
{
    // Thrown inside the coroutine, so the error reaches the caller when it awaits the task.
    if (fail)
        throw platform::PlatformError(QStringLiteral("device information unavailable"));
    co_return platform::DeviceRecord(record);
}

QCoro::Task<> FakeWindowManager::setSize(QSize size)
{
    // Checked before the assignment, so a failed call leaves currentSize as it was.
    if (failSetSize)
        throw platform::PlatformError(QStringLiteral("window not ready"));
    currentSize = size;
    co_return;
}

FakePlatform::FakePlatform()
{
    resetAppState();
    auto &registry = platform::registry();
    // Drops whatever an earlier test registered, so the registrations below start from an empty
    // registry.
    registry.clear();
    registry.provide<platform::Clipboard>(clipboard);
    registry.provide<platform::DeviceInfo>(device);
    registry.provide<platform::PackageInfo>(std::make_shared<FakePackageInfo>());
    // All three folder getters return this one path. supportDir is a member, so it exists before
    // this body runs and is removed only after the destructor's body has finished.
    registry.provide<platform::FolderPaths>(std::make_shared<FakeFolderPaths>(supportDir.path()));
    registry.provide<platform::ScreenInfo>(std::make_shared<FakeScreen>());
    registry.provide<platform::WindowManager>(window);
    provideObservabilityFakes(registry);
    registry.provide<platform::SecureStorage>(secureStorage);
    registry.provide<platform::Preferences>(preferences);
    app::overrideAppStorageKey(QString::fromLatin1(kTestStorageKey));
}

FakePlatform::~FakePlatform()
{
    platform::registry().clear();
    resetAppState();
}

void resetAppState()
{
    app::ServiceLocator::instance().reset();
    app::AppIdentity::reset();
    app::BootStage::reset();
    // When called from ~FakePlatform, this closes the log while the temporary support folder still
    // exists.
    app::AppLog::close();
    app::LocaleModel::resetInstance();
    app::resetAnalyticsPlatform();
    app::resetLogShippingState();
    app::AppGlobals::supportFolderPath().clear();
    app::AppGlobals::forcedLanguage().reset();
    app::LaunchParams::values().clear();
    app::DeviceContext::current() = {};
    app::GuardedScope::setHandler({});
}

}  // namespace mirrow::test
