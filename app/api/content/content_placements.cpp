/*
 * Turns delivered promotional items into lists per language and placement, and picks from them by
 * weighted rotation. refreshPlacements fetches the section, passes each entry through
 * placementItemFrom and replaces the language's lists; pickPlacementItem then filters by user and
 * reads the rotation counter to choose. Picking does not move that counter: placementShown does
 * when a view appears, to be paired with placementHidden when it goes away. Lists and counters
 * live in one thread-local state, so a thread sees only what was loaded on it.
 */
#include "content_placements.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

#include "api/api_client.h"
#include "api/session/user_model.h"
#include "core/config/version_rules.h"
#include "core/values/server_values.h"
#include "core/identity/app_identity.h"
#include "core/logs/caught.h"
#include "core/router/store_providers.h"
#include "core/service_locator.h"
#include "core/navigation/root_view.h"
#include "network_image_cache.h"
#include "web_contents.h"

namespace mirrow::app {
namespace {

const QString kSection = QStringLiteral("ads");
const QString kAdNetwork = QStringLiteral("admob");
// Placements are loaded again after this long even when the service announces no change.
constexpr auto kPlacementMaxAge = std::chrono::hours(6);

// Items are kept by language, then placement name, in delivery order. The counters are keyed by
// placement name alone, so a language change or a reload leaves the rotation where it was.
struct PlacementState {
    QHash<QString, QHash<QString, QList<QJsonObject>>> items;
    QHash<QString, int> rotationCounters;
    QHash<QString, int> shownCounts;
    QHash<QString, QJsonObject> adUnitFailures;
};

PlacementState &state()
{
    thread_local PlacementState placements;
    return placements;
}

// Keeps the first of repeated parts: "a|b|a" becomes a and b. Parts are not trimmed, and a value
// without text gives one empty string, not an empty array.
QJsonArray setOf(const QJsonValue &value)
{
    QJsonArray set;
    for (const QString &part : scalarText(value).value_or(QString()).split(QLatin1Char('|')))
        if (!set.contains(part))
            set.append(part);
    return set;
}

std::optional<qint64> integerOf(const QJsonValue &value)
{
    bool ok = false;
    const double number = scalarText(value).value_or(QString()).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return static_cast<qint64>(number);
}

// A JSON null keeps the key in the item, while inserting an undefined value would remove it.
QJsonValue orNull(const std::optional<QString> &text) { return text ? QJsonValue(*text) : QJsonValue(); }

// A missing value, broken JSON and a top-level array all end as an empty object, so readers of the
// item find an object in every case.
QJsonObject extraConfigOf(const QJsonValue &delivered)
{
    const QString text = delivered.isUndefined() || delivered.isNull() ? QStringLiteral("{}") : plainTextOf(delivered);
    const QJsonDocument decoded = QJsonDocument::fromJson(text.toUtf8());
    return decoded.isObject() ? decoded.object() : QJsonObject();
}

std::shared_ptr<ApiClient> locatorApi()
{
    auto &locator = ServiceLocator::instance();
    return locator.isReady<ApiClient>() ? locator.get<ApiClient>() : nullptr;
}

}  // namespace

std::optional<QJsonObject> ContentPlacements::placementItemFrom(const QJsonObject &delivered)
{
    static const QStringList kLoadedTypes{QStringLiteral("image_media"), QStringLiteral("image"), QStringLiteral("text"),
                                          kAdNetwork};
    const QString type = scalarText(delivered.value(QLatin1String("field_type"))).value_or(QString());
    if (!kLoadedTypes.contains(type))
        return std::nullopt;
    if (isVersionOutside(scalarText(delivered.value(QLatin1String("field_max_version"))),
                         scalarText(delivered.value(QLatin1String("field_min_version")))))
        return std::nullopt;
    if (!passesAppFilter(delivered) || excludedForChannel(delivered))
        return std::nullopt;
    QJsonObject item = delivered;
    item.insert(QStringLiteral("field_extra_config"), extraConfigOf(delivered.value(QLatin1String("field_extra_config"))));
    // Ad-network units are never shown from placements.
    if (type == kAdNetwork)
        return std::nullopt;
    item.insert(QStringLiteral("title"), plainTextOf(delivered.value(QLatin1String("title"))));
    item.insert(QStringLiteral("body"), orNull(resolveContentLinks(delivered.value(QLatin1String("body")), true)));
    item.insert(QStringLiteral("field_remote_media"),
                orNull(resolveContentLinks(delivered.value(QLatin1String("field_remote_media")), false, false)));
    item.insert(QStringLiteral("field_link"), orNull(resolveContentLinks(delivered.value(QLatin1String("field_link")))));
    for (const char *key : {"field_region", "field_target", "field_behavior"})
        item.insert(QLatin1String(key), setOf(delivered.value(QLatin1String(key))));
    // The frequency is the item's weight in the rotation, so a missing, unreadable, zero or
    // negative one counts as 1. The times in the loop below become 0 in those cases.
    item.insert(QStringLiteral("field_frequency"),
                std::max<qint64>(1, integerOf(delivered.value(QLatin1String("field_frequency"))).value_or(1)));
    for (const char *key : {"field_display_time", "field_auto_dismiss_time"})
        item.insert(QLatin1String(key), std::max<qint64>(0, integerOf(delivered.value(QLatin1String(key))).value_or(0)));
    return item;
}

// The shared pointer keeps the client alive while the fetch is suspended; shownOn is only a
// reference and has to outlive the task.
QCoro::Task<bool> ContentPlacements::refreshPlacements(RootView &shownOn,
                                                       std::optional<std::chrono::milliseconds> timeout,
                                                       std::optional<QString> requested)
{
    std::shared_ptr<ApiClient> api = locatorApi();
    const QString language = requested.value_or(AppIdentity::lang());
    NeedsRefreshOptions ask;
    ask.language = language;
    ask.maxAge = kPlacementMaxAge;
    ask.freshWithoutMark = false;
    if (!api || !api->needsRefresh(kSection, ask))
        co_return false;
    // Set before the fetch suspends and cleared after the catch, which lets no exception out, so
    // success and failure both reach the clearing line.
    api->marks().setInFlight(kSection, true);
    bool loaded = false;
    try {
        const QJsonArray delivered = co_await fetchWebContents(*api, language, kSection, true, timeout);
        MarkFetchedOptions fetched;
        fetched.language = language;
        api->markFetched(kSection, fetched);
        QHash<QString, QList<QJsonObject>> byPlacement;
        for (const QJsonValue &entry : delivered) {
            const std::optional<QJsonObject> item = placementItemFrom(entry.toObject());
            if (!item)
                continue;
            for (const QJsonValue &name : item->value(QLatin1String("field_region")).toArray())
                byPlacement[name.toString()].append(*item);
        }
        // The new lists are built aside and put in whole, so placements missing from the delivery
        // disappear and an exception before this point leaves the old lists untouched.
        state().items.insert(language, std::move(byPlacement));
        loaded = true;
    } catch (...) {
        // A failed load keeps the language's previous items; the caller only learns that nothing changed.
        logCaught(QStringLiteral("Refreshing the content placements"));
    }
    api->marks().setInFlight(kSection, false);
    if (!loaded)
        co_return false;
    if (language == AppIdentity::lang()) {
        rotateAllPlacements(shownOn);
        co_return true;
    }
    // Another language was requested, or the current one changed during the fetch. The loaded
    // lists stay, and the call repeats for the current language: with "de" requested and "en"
    // current it loads "de", then "en" if due, and returns the second result.
    std::optional<QString> current;
    co_return co_await refreshPlacements(shownOn, timeout, std::move(current));
}

QList<QJsonObject> ContentPlacements::eligiblePlacementItems(const QString &name, const UserModel *users)
{
    const QString kind = users ? users->userKind() : QStringLiteral("free");
    const bool admin = userHasRole(users, QStringLiteral("admin"));
    QList<QJsonObject> eligible;
    for (const QJsonObject &item : state().items.value(AppIdentity::lang()).value(name))
        if (isPlacementItemEligible(item, admin, kind))
            eligible.append(item);
    return eligible;
}

// The role entries only restrict; the user's kind must be listed as well. A target of admin and
// free admits only admins of kind free, and an empty target admits nobody.
bool ContentPlacements::isPlacementItemEligible(const QJsonObject &item, bool isAdmin, const QString &userKind)
{
    const QJsonArray target = item.value(QLatin1String("field_target")).toArray();
    if (target.contains(QStringLiteral("admin")) && !isAdmin)
        return false;
    if (target.contains(QStringLiteral("admin_exclude")) && isAdmin)
        return false;
    return target.contains(userKind);
}

// Gives each item as many consecutive turns as its frequency. Frequencies 2 and 1 give cumulative
// sums 2 and 3: counters 0 and 1 choose the first item, 2 the second, 3 the first again. A
// placement already showing yields nothing unless forced.
std::optional<PlacementPick> ContentPlacements::pickPlacementItem(RootView &shownOn, const QString &name,
                                                                 bool excludeAdNetwork, bool force,
                                                                 const UserModel *users)
{
    if (isPlacementShowing(name) && !force)
        return std::nullopt;
    QList<QJsonObject> items = eligiblePlacementItems(name, users);
    // placementItemFrom lets no ad-network item through, so this matters for lists given to
    // setPlacementItems.
    if (excludeAdNetwork)
        items.removeIf([](const QJsonObject &item) { return item.value(QLatin1String("field_type")) == kAdNetwork; });
    if (items.isEmpty())
        return std::nullopt;
    QList<qint64> cumulative;
    qint64 total = 0;
    for (const QJsonObject &item : items) {
        total += std::max<qint64>(1, item.value(QLatin1String("field_frequency")).toInteger(1));
        cumulative.append(total);
    }
    // The turn stays below the total, which is the last cumulative sum, so the loop ends inside
    // the list.
    const qint64 turn = rotationCounter(name) % total;
    qsizetype chosen = 0;
    while (turn >= cumulative.at(chosen))
        ++chosen;
    // On the chosen item's last turn the next one is fetched ahead, so it shows without a wait.
    const qsizetype next = turn + 1 == cumulative.at(chosen) ? (chosen + 1) % items.size() : chosen;
    // With frequencies 2 and 1, turn 1 is the first item's last, so both pictures are requested;
    // at turn 2 the next item wraps round to the first.
    precachePlacementMedia(shownOn, items.at(chosen));
    if (next != chosen)
        precachePlacementMedia(shownOn, items.at(next));
    return PlacementPick{name, items.at(chosen)};
}

std::optional<PlacementPick> ContentPlacements::firstAdNetworkItem(const QString &name, const UserModel *users)
{
    if (isPlacementShowing(name))
        return std::nullopt;
    for (const QJsonObject &item : eligiblePlacementItems(name, users))
        if (item.value(QLatin1String("field_type")) == kAdNetwork)
            return PlacementPick{name, item};
    return std::nullopt;
}

void ContentPlacements::precachePlacementMedia(RootView &shownOn, const QJsonObject &item)
{
    const QString media = item.value(QLatin1String("field_remote_media")).toString();
    if (!item.value(QLatin1String("field_type")).toString().contains(QLatin1String("image")) || media.isEmpty() ||
        !shownOn.isUp())
        return;
    NetworkImageCache::instance().precache(media);
}

// The picks are dropped; only their side effect of fetching pictures ahead counts. Forcing
// includes placements that are showing, and without a user the pictures are those a free user who
// is no admin would get.
void ContentPlacements::rotateAllPlacements(RootView &shownOn)
{
    const QStringList names = state().items.value(AppIdentity::lang()).keys();
    for (const QString &name : names)
        pickPlacementItem(shownOn, name, false, true);
}

bool ContentPlacements::isPlacementShowing(const QString &name) { return shownCount(name) > 0; }

// The shown count falls again in placementHidden, while the rotation counter stays raised, so each
// appearance uses up one turn.
void ContentPlacements::placementShown(const QString &name)
{
    ++state().shownCounts[name];
    ++state().rotationCounters[name];
}

void ContentPlacements::placementHidden(const QString &name)
{
    auto shown = state().shownCounts.find(name);
    if (shown != state().shownCounts.end())
        *shown = std::max(0, *shown - 1);
}

// Uses up one turn and leaves the shown count as it was, for example 0 to 1 and back to 0.
void ContentPlacements::advancePlacement(const QString &name)
{
    placementShown(name);
    placementHidden(name);
}

const QHash<QString, QHash<QString, QList<QJsonObject>>> &ContentPlacements::placementItems() { return state().items; }

// Replaces all lists of the language and stores the items as given, without the checks of
// placementItemFrom.
void ContentPlacements::setPlacementItems(const QString &language, QHash<QString, QList<QJsonObject>> items)
{
    state().items.insert(language, std::move(items));
}

int ContentPlacements::rotationCounter(const QString &name) { return state().rotationCounters.value(name, 0); }

int ContentPlacements::shownCount(const QString &name) { return state().shownCounts.value(name, 0); }

const QHash<QString, QJsonObject> &ContentPlacements::adUnitFailures() { return state().adUnitFailures; }

void ContentPlacements::clearAdUnitFailures() { state().adUnitFailures.clear(); }

void ContentPlacements::reset() { state() = PlacementState(); }

bool userHasRole(const UserModel *model, const QString &role) { return model && model->hasRole(role); }

}  // namespace mirrow::app
