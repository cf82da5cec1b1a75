/*
 * A single static object answers the four interfaces through which the product tours ask about the
 * install, the user, services and pictures. The user arrives later through attachTourViewer, and
 * until then viewer() returns a default TourViewer. The services are looked up in the locator on
 * each call, so a tour set up before they are ready finds them afterwards. Page requests go
 * through a second static object, which starts a tour and detaches it without waiting for its end.
 */
#include "tour_wiring.h"

#include <QPointer>

#include "api/api_client.h"
#include "api/content/network_image_cache.h"
#include "api/content/web_contents.h"
#include "api/session/user_model.h"
#include "core/config/version_rules.h"
#include "core/guarded_scope.h"
#include "core/identity/app_identity.h"
#include "core/prefs/preferences_store.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "core/service_locator.h"
#include "ui/content/ad_view.h"
#include "ui/tour/product_tour.h"
#include "ui/tour/tour_presence.h"

namespace mirrow::app {
namespace {

bool rootContextMounted() { return rootNavigatorKey().currentContext() != nullptr; }

class UiTourNeighbours final : public TourInstall, public TourAudience, public TourSources, public TourPictures {
public:
    bool versionOutside(const std::optional<QString> &maximum, const std::optional<QString> &minimum) const override
    {
        return isVersionOutside(maximum, minimum);
    }
    QString appId() const override { return AppIdentity::app(); }
    bool channelMatches(const QString &pattern) const override { return app::channelMatches(pattern); }

    QString currentLanguage() const override { return AppIdentity::lang(); }
    // Built afresh on each call, so a changed kind or role shows in the next answer. An empty kind
    // is not copied, which leaves viewer.kind as TourViewer initialises it.
    TourViewer viewer() const override
    {
        TourViewer viewer;
        if (const UserModel *users = m_users.data()) {
            const QString kind = users->userKind();
            if (!kind.isEmpty())
                viewer.kind = kind;
            viewer.admin = users->hasRole(QStringLiteral("admin"));
        }
        return viewer;
    }
    bool adDialogOpen() const override { return AdView::openAdDialogCount() >= 1; }
    void attach(UserModel *users) { m_users = users; }

    std::shared_ptr<ApiClient> api() const override { return ServiceLocator::instance().getIfReady<ApiClient>(); }
    std::shared_ptr<PreferencesStore> preferences() const override
    {
        return ServiceLocator::instance().getIfReady<PreferencesStore>();
    }
    std::optional<QString> resolveLink(const QJsonValue &link) const override
    {
        return resolveContentLinks(link, false, false);
    }

    // Pictures are fetched ahead only while a screen is up to show them.
    void precache(const QString &url) override
    {
        if (rootContextMounted())
            NetworkImageCache::instance().precache(url);
    }
    // The caller awaits these bytes, so unlike precache this does not depend on a mounted root
    // context.
    QCoro::Task<std::optional<QByteArray>> fetchPicture(QString url) override
    {
        return NetworkImageCache::instance().fetch(std::move(url));
    }

private:
    // Not owned: the pointer turns null when the model is destroyed, and viewer() then answers as
    // if no user were attached.
    QPointer<UserModel> m_users;
};

UiTourNeighbours &uiTourNeighbours()
{
    // Built on first use, so attachTourViewer and uiTourDependencies may run in either order and
    // still reach the same object.
    static UiTourNeighbours neighbours;
    return neighbours;
}

}  // namespace

TourDependencies uiTourDependencies()
{
    UiTourNeighbours &neighbours = uiTourNeighbours();
    return TourDependencies{neighbours, neighbours, neighbours, neighbours};
}

void attachTourViewer(UserModel *users) { uiTourNeighbours().attach(users); }

void RootTourRequests::showProductTour(const QString &page)
{
    // The context is read at the moment of the request and is null while the root navigator has
    // none.
    detach(app::showProductTour(m_tours, page, rootNavigatorKey().currentContext()));
}

void RootTourRequests::showProductTour(QWidget *context, const QString &page)
{
    detach(app::showProductTour(m_tours, page, context));
}

RootTourRequests &uiTourRequests()
{
    static RootTourRequests requests(uiTourDependencies());
    return requests;
}

void installTourWiring(TourDependencies tours) { installTourPresence(tours); }

}  // namespace mirrow::app
