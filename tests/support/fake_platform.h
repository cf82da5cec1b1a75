#pragma once

#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "platform/clipboard.h"
#include "platform/device_info.h"
#include "platform/folder_paths.h"
#include "platform/package_info.h"
#include "platform/preferences.h"
#include "platform/screen_info.h"
#include "platform/secure_storage.h"
#include "platform/window_manager.h"

namespace mirrow::test {

// A clipboard with a fixed text; `hang` makes the read never finish.
class FakeClipboard final : public platform::Clipboard {
public:
    std::optional<QString> content;
    bool hang = false;
    QCoro::Task<std::optional<QString>> text() override;
    void setText(const QString &text) override { content = text; }
};

class FakeDeviceInfo final : public platform::DeviceInfo {
public:
    platform::DeviceRecord record{QStringLiteral("Test-Mac"), QStringLiteral("MacBookPro18,3"),
                                  QStringLiteral("guid-1234"), QStringLiteral("Debian GNU/Linux 12"), {}};
    bool fail = false;
    QCoro::Task<platform::DeviceRecord> deviceRecord() override;
};

class FakeWindowManager final : public platform::WindowManager {
public:
    QSize currentSize{800, 600};
    QSize minimum, maximum;
    QString title;
    bool visible = true;
    bool failSetSize = false;
    QCoro::Task<> ensureInitialized() override { co_return; }
    QCoro::Task<> setSize(QSize size) override;
    void setMinimumSize(QSize size) override { minimum = size; }
    void setMaximumSize(QSize size) override { maximum = size; }
    void setTitle(const QString &t) override { title = t; }
    void show() override { visible = true; }
    void hide() override { visible = false; }
    bool isVisible() const override { return visible; }
    QSize size() const override { return currentSize; }
};

// The key the tests encrypt secure values with: the bytes 0 to 31.
inline constexpr const char *kTestStorageKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";

// Registers a full set of fakes; the support folder is a fresh temporary folder.
struct FakePlatform {
    FakePlatform();
    ~FakePlatform();

    QTemporaryDir supportDir;
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeDeviceInfo> device = std::make_shared<FakeDeviceInfo>();
    std::shared_ptr<FakeWindowManager> window = std::make_shared<FakeWindowManager>();
    std::shared_ptr<platform::InMemorySecureStorage> secureStorage = std::make_shared<platform::InMemorySecureStorage>();
    std::shared_ptr<platform::InMemoryPreferences> preferences = std::make_shared<platform::InMemoryPreferences>();
};

// Forgets the app's process-wide state between tests: locator, identity, stage, log, launch parameters.
void resetAppState();

}  // namespace mirrow::test
