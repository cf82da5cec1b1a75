// Kinds this desktop does not have. Each says so when asked and raises on use, so the app can take another
// road (the system browser for web pages, the web payment page for purchases) instead of waiting forever.
#include <QMap>

#include "platform/in_app_purchase.h"
#include "platform/platform_error.h"
#include "platform/platform_registry.h"
#include "platform/push_messaging.h"
#include "platform/web_view.h"
#include "plugins.h"

namespace mirrow::host {
namespace {

// Being noreturn, it lets callers put a co_return behind it that is never reached.
[[noreturn]] void unavailable(const char *what)
{
    throw platform::PlatformError(QStringLiteral("%1 is not available on this platform").arg(QLatin1String(what)));
}

class NoPushMessaging final : public platform::PushMessaging {
public:
    bool isSupported() const override { return false; }
    QCoro::Task<QString> token() override
    {
        unavailable("push messaging");
        // Never reached, but it makes the function a coroutine: the exception is then stored in
        // the task and rethrown where the task is awaited, instead of leaving the plain call. The
        // other co_return lines after unavailable serve the same end.
        co_return QString();
    }
    // Subscribing does not raise: the caller gets a fresh number, 1 then 2 and so on, and the
    // listener is dropped, since no event will come. That leaves unsubscribe nothing to remove.
    int subscribe(Listener) override { return m_nextId++; }
    void unsubscribe(int) override {}

private:
    int m_nextId = 1;
};

class NoInAppPurchase final : public platform::InAppPurchase {
public:
    // Asking is answered with false and does not raise; only the calls that need a store do.
    QCoro::Task<bool> isAvailable() override { co_return false; }
    QCoro::Task<QList<platform::StoreProduct>> queryProducts(QStringList) override
    {
        unavailable("the in-app purchase store");
        co_return {};
    }
    QCoro::Task<> buy(QString, QString, bool) override
    {
        unavailable("the in-app purchase store");
        co_return;
    }
    QCoro::Task<> completePurchase(platform::PurchaseUpdate) override
    {
        unavailable("the in-app purchase store");
        co_return;
    }
    int subscribe(UpdatesListener) override { return m_nextId++; }
    void unsubscribe(int) override {}

private:
    int m_nextId = 1;
};

class NoWebView final : public platform::WebView {
public:
    bool isAvailable() const override { return false; }
    QCoro::Task<> open(QUrl) override
    {
        unavailable("the embedded web view");
        co_return;
    }
};

}  // namespace

void registerPushMessaging(engine::PluginRegistrar *)
{
    platform::registry().provide<platform::PushMessaging>(std::make_shared<NoPushMessaging>());
}

void registerInAppPurchase(engine::PluginRegistrar *)
{
    platform::registry().provide<platform::InAppPurchase>(std::make_shared<NoInAppPurchase>());
}

void registerWebView(engine::PluginRegistrar *)
{
    platform::registry().provide<platform::WebView>(std::make_shared<NoWebView>());
}

}  // namespace mirrow::host
