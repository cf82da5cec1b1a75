/*
 * Serves text reads and writes from Qt's application clipboard, which is looked up on each call,
 * so registration itself does not touch it.
 */
#include <QClipboard>
#include <QGuiApplication>

#include "platform/clipboard.h"
#include "platform/platform_registry.h"
#include "plugins.h"

namespace mirrow::host {
namespace {

class QtClipboard final : public platform::Clipboard {
public:
    QCoro::Task<std::optional<QString>> text() override
    {
        const QString value = QGuiApplication::clipboard()->text();
        // Null means the clipboard holds no text; an empty but non-null string is still returned
        // as a value.
        if (value.isNull())
            co_return std::nullopt;
        co_return value;
    }
    void setText(const QString &text) override { QGuiApplication::clipboard()->setText(text); }
};

}  // namespace

void registerClipboard(engine::PluginRegistrar *) { platform::registry().provide<platform::Clipboard>(std::make_shared<QtClipboard>()); }

}  // namespace mirrow::host
