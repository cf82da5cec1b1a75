#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "platform/platform_error.h"
#include "platform/platform_registry.h"
#include "platform/share.h"
#include "plugins.h"

namespace mirrow::host {

QUrl shareMailUrl(const QString &text, const QString &subject)
{
    // Every character of the text must arrive as it was, "&", "=" and "%" included.
    const auto encoded = [](const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); };
    QString query;
    if (!subject.isEmpty())
        query = QStringLiteral("subject=") + encoded(subject) + QLatin1Char('&');
    query += QStringLiteral("body=") + encoded(text);
    QUrl url(QStringLiteral("mailto:"));
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

namespace {

// The desktop has no share sheet: texts go to the mail client as a new message, files are shown in the
// file manager so the user can send them on with whatever they like.
class DesktopShare final : public ::mirrow::platform::Share {
public:
    explicit DesktopShare(std::function<bool(const QUrl &)> open) : m_open(std::move(open)) {}

    QCoro::Task<::mirrow::platform::ShareResult> shareText(QString text, QString subject) override
    {
        co_return m_open(shareMailUrl(text, subject)) ? ::mirrow::platform::ShareResult::Success
                                                       : ::mirrow::platform::ShareResult::Unavailable;
    }

    QCoro::Task<::mirrow::platform::ShareResult> shareFiles(QStringList paths, QString) override
    {
        if (paths.isEmpty())
            throw ::mirrow::platform::PlatformError(QStringLiteral("nothing to share"));
        for (const QString &path : paths)
            if (!QFileInfo(path).isFile())
                throw ::mirrow::platform::PlatformError(QStringLiteral("no such file to share: %1").arg(path));
        const QUrl folder = QUrl::fromLocalFile(QFileInfo(paths.first()).absolutePath());
        co_return m_open(folder) ? ::mirrow::platform::ShareResult::Success
                                 : ::mirrow::platform::ShareResult::Unavailable;
    }

private:
    std::function<bool(const QUrl &)> m_open;
};

}  // namespace

std::shared_ptr<::mirrow::platform::Share> makeDesktopShare(std::function<bool(const QUrl &)> open)
{
    return std::make_shared<DesktopShare>(std::move(open));
}

void registerShare(engine::PluginRegistrar *)
{
    ::mirrow::platform::registry().provide<::mirrow::platform::Share>(
        makeDesktopShare([](const QUrl &url) { return QDesktopServices::openUrl(url); }));
}

}  // namespace mirrow::host
