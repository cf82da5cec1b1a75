#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/config/version_rules.h"
#include "ui/tour/tour_dependencies.h"

namespace mirrow::test {

// What the tours read, in a test's hands: an install of app "mirrow", channel "testing" and version 2.5.0, in
// the language the test sets, with the services and pictures it gives. No picture is fetched ahead; a
// picture is none unless `picture` answers it.
class FakeTours final : public app::TourInstall, public app::TourAudience, public app::TourSources, public app::TourPictures {
public:
    QString language = QStringLiteral("en");
    app::TourViewer seenBy;
    bool adDialog = false;
    std::shared_ptr<app::ApiClient> client;
    std::shared_ptr<app::PreferencesStore> store;
    std::function<std::optional<QByteArray>(const QString &url)> picture = [](const QString &) {
        return std::optional<QByteArray>();
    };

    bool versionOutside(const std::optional<QString> &maximum, const std::optional<QString> &minimum) const override
    {
        return app::isVersionOutside(maximum, minimum, QStringLiteral("2.5.0"));
    }
    QString appId() const override { return QStringLiteral("mirrow"); }
    bool channelMatches(const QString &pattern) const override
    {
        return pattern == QLatin1String("testing") || app::matchesWildcard(pattern, QStringLiteral("testing"));
    }

    QString currentLanguage() const override { return language; }
    app::TourViewer viewer() const override { return seenBy; }
    bool adDialogOpen() const override { return adDialog; }

    std::shared_ptr<app::ApiClient> api() const override { return client; }
    std::shared_ptr<app::PreferencesStore> preferences() const override { return store; }
    // Relative links are the fake service's proxy's.
    std::optional<QString> resolveLink(const QJsonValue &link) const override
    {
        const QString text = link.toString();
        return text.startsWith('/') ? QStringLiteral("http://127.0.0.1/proxy") + text : text;
    }

    void precache(const QString &) override {}
    QCoro::Task<std::optional<QByteArray>> fetchPicture(QString url) override { co_return picture(url); }

    app::TourDependencies dependencies() { return app::TourDependencies{*this, *this, *this, *this}; }
};

}  // namespace mirrow::test
