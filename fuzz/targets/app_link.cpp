// App links and launch arguments come from any program on the machine. Planned down to the route state,
// a link opens only a page outside links may open, with only that page's allowed parameters, and its push
// targets resolve only to such pages and actions; the pages and parameters that only the app's own flows
// may reach never appear.
#include <QStringList>
#include <QUrl>

#include "core/navigation/app_links.h"
#include "core/navigation/navigation_dependencies.h"
#include "core/navigation/open_route.h"
#include "core/navigation/outside_links.h"
#include "core/router/route_state.h"
#include "fuzz_check.h"

using namespace mirrow;

namespace {

const QStringList kNeverFromOutside{"code", "paymentPending", "paymentStatus", "giftCode", "unbind", "webPage",
                                    "logout", "deleteAccount", "repairNetwork", "backupDomain"};

// The page a location shows: home for "/", the one segment otherwise; none for deeper paths.
QString pageOf(const app::RouteState &state)
{
    const QStringList segments = state.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return QStringLiteral("home");
    return segments.size() == 1 ? segments.first() : QString();
}

// No version bound excludes this app: every link is planned as it reads.
class WithinEveryBound final : public app::AppLinkRules {
public:
    bool nodeRegionMasking() const override { return false; }
    QString anonymousStartPage() const override { return QString(); }
    bool isVersionOutside(const QString &, const QString &) const override { return false; }
};

void checkParameters(const QString &page, const QVariantMap &parameters)
{
    FUZZ_CHECK(app::outsideParameters(page, parameters).size() == parameters.size(),
               "a page from outside gets only its allowed parameters");
    FUZZ_CHECK(!(page == QLatin1String("login") && parameters.contains(QStringLiteral("password"))),
               "a login from outside never gets a password");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::InputSteer steer(data, size);
    const uint8_t flags = steer.takeByte();
    QString text = QString::fromUtf8(steer.rest());
    // Half the inputs are the app's own scheme, as a second launch hands them over.
    if (flags & 1)
        text.prepend(QStringLiteral("mirrowvpn://"));
    const QUrl link(text);
    const bool initial = flags & 2;
    const std::optional<QString> startPage =
        flags & 4 ? std::optional<QString>(QStringLiteral("nodes")) : std::nullopt;
    const WithinEveryBound rules;
    const app::AppLinkPlan plan = app::planAppLink(link, initial, QStringLiteral("/init"), rules, startPage);

    if (!plan.target.isEmpty()) {
        const app::RouteState state = app::RouteState::forLocation(plan.target);
        const QString page = pageOf(state);
        FUZZ_CHECK(!page.isEmpty() && app::outsideMayOpen(page), "a link opens only a page outside links may open");
        FUZZ_CHECK(!kNeverFromOutside.contains(page), "a link never opens a page of the app's own flows");
        for (auto it = state.queryParametersAll.cbegin(); it != state.queryParametersAll.cend(); ++it)
            checkParameters(page, {{it.key(), it.value().value(0)}});
    }
    for (const app::AppLinkPush &push : plan.pushes) {
        app::OpenRouteOptions options;
        options.origin = app::RouteOrigin::Outside;
        if (!push.parameters.isEmpty())
            options.params = push.parameters;
        const auto resolved = app::resolveRoute(push.value, options);
        if (!resolved)
            continue;
        FUZZ_CHECK(app::outsideMayOpen(resolved->name), "a push target opens only what outside links may open");
        FUZZ_CHECK(!kNeverFromOutside.contains(resolved->name), "a push target never opens the app's own flows");
        if (resolved->params)
            checkParameters(resolved->name, *resolved->params);
    }
    return 0;
}
