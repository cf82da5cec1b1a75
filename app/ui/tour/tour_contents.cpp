/*
 * Turns the service's "tour" contents into per-screen tour definitions and works out which of them
 * the present viewer still has to see. loadTourContents fetches the items, lets tourDefinitionOf
 * drop those not meant for this install, files the rest by screen in the ProductTours singleton
 * and then releases the screens waiting there. A screen's request goes the other way:
 * eligibleToursForScreen filters the stored tours by viewer and seen ids, and mergeTours joins
 * what is left into one sequence of steps. markTourSeen writes the ids that later filtering leaves
 * out.
 */
#include "tour_contents.h"
#include "tour_presence.h"

#include <QJsonDocument>
#include <QTextDocumentFragment>

#include "api/api_client.h"
#include "api/content/web_contents.h"
#include "core/values/server_values.h"
#include "core/logs/app_log.h"
#include "core/logs/caught.h"
#include "core/prefs/preferences_store.h"

namespace mirrow::app {
namespace {

constexpr auto kTourMaxAge = std::chrono::hours(24);
// Names both the contents to fetch and the refresh marks, so the due check, the in-flight flag and
// the fetched mark have to go on using the same key.
const QString kTourSection = QStringLiteral("tour");
const QString kSeenToursKey = QStringLiteral("tours");

// A field that scalarText cannot read comes back as an empty string, so callers test for emptiness
// and need no separate case for a missing field.
QString textOfField(const QJsonObject &item, const char *key)
{
    return scalarText(item.value(QLatin1String(key))).value_or(QString());
}

// The "|"-separated words, empty words dropped, none trimmed.
QStringList wordsOf(const QString &text)
{
    return text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

// An empty bound becomes none, so that versionOutside can tell "no limit on this side" from a
// version text.
std::optional<QString> boundOf(const QJsonObject &item, const char *key)
{
    const QString bound = textOfField(item, key);
    return bound.isEmpty() ? std::nullopt : std::optional<QString>(bound);
}

// Keeps the first occurrence of each word, so the received order stands: "b", "", "a", "b" gives
// "b", "a".
QStringList unique(const QStringList &words)
{
    QStringList out;
    for (const QString &word : words)
        if (!word.isEmpty() && !out.contains(word))
            out.append(word);
    return out;
}

}  // namespace

ProductTours &ProductTours::instance()
{
    static ProductTours tours;
    return tours;
}

// Replaces the whole table of that language; the tables of other languages stay.
void ProductTours::setTours(const QString &language, QHash<QString, QList<TourDefinition>> tours)
{
    m_byLanguage.insert(language, std::move(tours));
}

void ProductTours::markReady()
{
    if (m_ready.isSet())
        return;
    m_ready.set();
    // The event is set and the map emptied before the first waiter is resolved, so code resumed by
    // it that calls waitForTours is answered at once and does not change the map being walked.
    const QHash<QString, AsyncResult<bool>> waiting = std::exchange(m_waiters, {});
    for (AsyncResult<bool> waiter : waiting)
        waiter.resolve(true);
}

AsyncResult<bool> ProductTours::waitForTours(const QString &screen)
{
    AsyncResult<bool> waiter;
    if (m_ready.isSet()) {
        waiter.resolve(true);
        return waiter;
    }
    // The earlier request has to be resolved before its entry is overwritten below, or whoever
    // awaits it would never be answered.
    if (auto earlier = m_waiters.find(screen); earlier != m_waiters.end())
        earlier->resolve(false);
    m_waiters.insert(screen, waiter);
    return waiter;
}

// Puts the event back to its initial state, so later requests wait again, and answers the present
// waiters with false so that none is left hanging.
void ProductTours::reset()
{
    m_byLanguage.clear();
    m_ready = AsyncEvent();
    m_showing = false;
    resetTourPresence();
    for (AsyncResult<bool> waiter : std::exchange(m_waiters, {}))
        waiter.resolve(false);
}

QVariantMap tourExtraConfigOf(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return {};
    const QString html = scalarText(value).value_or(QString());
    // The JSON may have been typed into a rich text field: decoding drops the tags and turns
    // entities such as the one for a quotation mark back into characters, which the JSON parser
    // needs.
    const QString text = QTextDocumentFragment::fromHtml(html).toPlainText().trimmed();
    if (text.isEmpty())
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // Valid JSON that is not an object, such as an array, gives an empty map just as broken JSON
    // does.
    return document.isObject() ? document.object().toVariantMap() : QVariantMap();
}

// The cheap rejections come first, so links are resolved and texts decoded only for an item this
// install will keep.
std::optional<TourDefinition> tourDefinitionOf(const TourDependencies &tours, const QJsonObject &item)
{
    const TourInstall &install = tours.install;
    TourDefinition tour;
    tour.nid = textOfField(item, "nid");
    if (tour.nid.isEmpty())
        return std::nullopt;
    // The maximum goes first and the minimum second; both are optional texts, so the compiler
    // would not notice them swapped.
    if (install.versionOutside(boundOf(item, "field_max_version"), boundOf(item, "field_min_version")))
        return std::nullopt;
    // An empty list of apps means no restriction. With "a|b" only an install whose id is "a" or
    // "b" keeps the tour.
    const QStringList apps = wordsOf(textOfField(item, "field_apps").trimmed());
    if (!apps.isEmpty() && !apps.contains(install.appId().trimmed()))
        return std::nullopt;
    // This split keeps empty parts, and an empty field yields one empty pattern, hence the check
    // before channelMatches is asked.
    for (const QString &pattern : textOfField(item, "field_exclude_channels").trimmed().split(QLatin1Char('|')))
        if (!pattern.isEmpty() && install.channelMatches(pattern))
            return std::nullopt;

    // Links are resolved before repeats are dropped, so two spellings of one address count as one
    // picture. A link that cannot be resolved becomes an empty string, which unique removes.
    QStringList medias;
    for (const QString &word : wordsOf(textOfField(item, "field_medias")))
        medias.append(tours.sources.resolveLink(QJsonValue(word)).value_or(QString()));
    tour.medias = unique(medias);
    tour.screens = unique(wordsOf(textOfField(item, "field_app_page")));
    tour.targets = unique(wordsOf(textOfField(item, "field_target")));
    tour.nextStepLabel = QTextDocumentFragment::fromHtml(textOfField(item, "field_next_step_label")).toPlainText();
    tour.nextStepPage = textOfField(item, "field_next_step_page");
    tour.extraConfig = tourExtraConfigOf(item.value(QLatin1String("field_extra_config")));
    tour.item = item;
    return tour;
}

// The dependencies are taken by value because the task outlives the caller's expression once it
// suspends on the fetch.
QCoro::Task<bool> loadTourContents(TourDependencies tours, std::optional<std::chrono::milliseconds> timeout,
                                   std::optional<QString> language)
{
    const QString lang = language.value_or(tours.audience.currentLanguage());
    std::shared_ptr<ApiClient> api = tours.sources.api();
    if (!api)
        co_return false;
    NeedsRefreshOptions due;
    due.maxAge = kTourMaxAge;
    due.freshWithoutMark = false;
    due.language = lang;
    if (!api->needsRefresh(kTourSection, due))
        co_return false;
    // Set before the first suspension and cleared after the try block, so the flag goes down on
    // success and on failure alike.
    api->marks().setInFlight(kTourSection, true);
    bool loaded = false;
    try {
        const QJsonArray items = co_await fetchWebContents(*api, lang, kTourSection, true, timeout);
        MarkFetchedOptions fetched;
        fetched.language = lang;
        api->markFetched(kTourSection, fetched);
        // Built aside: a failure on the way leaves the table that was there.
        QHash<QString, QList<TourDefinition>> table;
        for (const QJsonValue &value : items) {
            // An entry that is not an object reads as an empty one, has no "nid" and is skipped
            // here.
            const std::optional<TourDefinition> tour = tourDefinitionOf(tours, value.toObject());
            if (!tour)
                continue;
            // The tour is stored once under each of its screens: "home|search" puts a copy in both
            // lists, and a tour naming no screen lands in none.
            for (const QString &screen : tour->screens)
                table[screen].append(*tour);
        }
        ProductTours::instance().setTours(lang, std::move(table));
        loaded = true;
    } catch (...) {
        logCaught(QStringLiteral("Loading the tours"));
    }
    api->marks().setInFlight(kTourSection, false);
    if (!loaded)
        co_return false;
    // The language may have changed during the fetch. If "en" was loaded and the current one is
    // now "de", the "en" table stays stored, but the answer is that of a new load without a
    // language, which takes the current one. Readiness is not announced for a table nobody is
    // looking at.
    if (lang != tours.audience.currentLanguage())
        co_return co_await loadTourContents(tours, timeout);
    ProductTours::instance().markReady();
    precacheAllTourMedia(tours);
    co_return true;
}

QHash<QString, QStringList> loadSeenTours(const TourDependencies &tours)
{
    QHash<QString, QStringList> seen;
    try {
        std::shared_ptr<PreferencesStore> preferences = tours.sources.preferences();
        if (!preferences)
            return seen;
        const QJsonDocument document =
            QJsonDocument::fromJson(preferences->prefsGetString(kSeenToursKey).value_or(QString()).toUtf8());
        // A missing or unreadable preference gives an empty object, so the loop does not run and
        // nothing counts as seen.
        const QJsonObject object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            QStringList ids;
            for (const QJsonValue &id : it.value().toArray())
                if (const auto text = scalarText(id))
                    ids.append(*text);
            seen.insert(it.key(), ids);
        }
    } catch (...) {
        logCaught(QStringLiteral("Reading the seen tours"));
        // Drops what was read before the failure, so callers get either the full record or an
        // empty one.
        seen.clear();
    }
    return seen;
}

// Keeps the received order. "admin" and "admin_exclude" only narrow the audience; the viewer's
// kind must be listed as well. With targets "free|admin_exclude", a "free" viewer passes unless
// they are an administrator.
QList<TourDefinition> eligibleToursForScreen(const TourDependencies &tours, const QString &screen,
                                             const TourViewer &viewer, const QHash<QString, QStringList> &seen)
{
    // Seen ids count per screen: a tour filed under two screens and seen on one is still offered
    // on the other.
    const QStringList seenHere = seen.value(screen);
    const QString language = tours.audience.currentLanguage();
    QList<TourDefinition> eligible;
    for (const TourDefinition &tour : ProductTours::instance().toursOf(language).value(screen)) {
        if (tour.nid.isEmpty() || seenHere.contains(tour.nid))
            continue;
        if (tour.targets.contains(QLatin1String("admin")) && !viewer.admin)
            continue;
        if (tour.targets.contains(QLatin1String("admin_exclude")) && viewer.admin)
            continue;
        if (!tour.targets.contains(viewer.kind))
            continue;
        eligible.append(tour);
    }
    return eligible;
}

QList<TourDefinition> eligibleToursForScreen(const TourDependencies &tours, const QString &screen)
{
    // The viewer and the seen ids are read anew on each call, so a recorded tour drops out without
    // any cache to clear.
    return eligibleToursForScreen(tours, screen, tours.audience.viewer(), loadSeenTours(tours));
}

// medias and configIndexList grow in step, one index per picture, while configs gets one entry per
// tour even when it has no pictures. Tours with 2, 0 and 1 pictures give the indices 0, 0, 2 into
// three configs.
MergedTour mergeTours(const QString &screen, const QList<TourDefinition> &tours)
{
    MergedTour merged;
    merged.screen = screen;
    for (qsizetype i = 0; i < tours.size(); ++i) {
        const TourDefinition &tour = tours[i];
        if (!merged.nids.contains(tour.nid))
            merged.nids.append(tour.nid);
        for (const QString &media : tour.medias) {
            merged.medias.append(media);
            merged.configIndexList.append(int(i));
        }
        merged.configs.append(tour.extraConfig);
        merged.nextStepLabel = tour.nextStepLabel;
        merged.nextStepPage = tour.nextStepPage;
    }
    return merged;
}

MergedTour mergeTourSteps(const TourDependencies &tours, const QString &screen)
{
    MergedTour merged = mergeTours(screen, eligibleToursForScreen(tours, screen));
    precacheTourMedia(tours, merged);
    return merged;
}

// Goes through mergeTourSteps, so asking also starts the precaching of the screen's pictures.
bool screenTourHasMedia(const TourDependencies &tours, const QString &screen)
{
    return !mergeTourSteps(tours, screen).medias.isEmpty();
}

QCoro::Task<> markTourSeen(TourDependencies tours, MergedTour tour)
{
    if (tour.nids.isEmpty())
        co_return;
    try {
        std::shared_ptr<PreferencesStore> preferences = tours.sources.preferences();
        if (!preferences)
            co_return;
        // The preference holds every screen's ids in one value, so the stored record is read first
        // and written back whole; writing this screen alone would erase the others.
        QHash<QString, QStringList> seen = loadSeenTours(tours);
        QStringList &ids = seen[tour.screen];
        for (const QString &id : tour.nids)
            if (!ids.contains(id))
                ids.append(id);
        QJsonObject object;
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            object.insert(it.key(), QJsonArray::fromStringList(it.value()));
        co_await preferences->prefsSetString(kSeenToursKey, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    } catch (...) {
        logCaught(QStringLiteral("Recording a seen tour"));
    }
}

void precacheTourMedia(const TourDependencies &tours, const MergedTour &tour)
{
    for (const QString &media : tour.medias)
        if (!media.isEmpty())
            tours.pictures.precache(media);
}

// The merged results are dropped; the calls are made for the precaching inside mergeTourSteps,
// which covers just the tours this viewer can still get.
void precacheAllTourMedia(const TourDependencies &tours)
{
    const QString language = tours.audience.currentLanguage();
    for (const QString &screen : ProductTours::instance().toursOf(language).keys())
        mergeTourSteps(tours, screen);
}

}  // namespace mirrow::app
