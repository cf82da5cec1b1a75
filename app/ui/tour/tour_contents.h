#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "async/async_result.h"
#include "tour_dependencies.h"

namespace mirrow::app {

// A tour as kept after loading: the service's item with its lists read ("field_medias" the resolved
// picture addresses without empties and repeats, "field_app_page" and "field_target" their words) and its
// texts decoded ("field_next_step_label" plain text, "field_extra_config" the layout options, empty when
// unreadable).
struct TourDefinition {
    QString nid;
    QStringList medias;
    QStringList screens;
    QStringList targets;
    QString nextStepLabel;
    QString nextStepPage;
    QVariantMap extraConfig;
    // Every field of the item, for what the merge copies over.
    QJsonObject item;
};

// The eligible tours of one screen merged into one sequence of steps.
struct MergedTour {
    QString screen;
    QStringList nids;
    QStringList medias;
    // For each picture, the position of its tour among the merged ones.
    QList<int> configIndexList;
    QList<QVariantMap> configs;
    // The last merged tour's values stand.
    QString nextStepLabel;
    QString nextStepPage;
};

// The tours of this process, per language and screen, and whether they can be shown.
class ProductTours {
public:
    static ProductTours &instance();

    // Screen name to its tours in received order, of `language`.
    QHash<QString, QList<TourDefinition>> toursOf(const QString &language) const { return m_byLanguage.value(language); }
    void setTours(const QString &language, QHash<QString, QList<TourDefinition>> tours);
    // Completed the first time the current language's tours were loaded.
    const AsyncEvent &toursReady() const { return m_ready; }
    void markReady();
    bool tourShowing() const { return m_showing; }
    void setTourShowing(bool showing) { m_showing = showing; }

    // What a screen's request waits on: true once the tours are ready (at once when they are), false when a
    // newer request of the same screen took its place, so a screen never piles up waits.
    AsyncResult<bool> waitForTours(const QString &screen);

    void reset();  // tests

private:
    QHash<QString, QHash<QString, QList<TourDefinition>>> m_byLanguage;
    AsyncEvent m_ready;
    bool m_showing = false;
    QHash<QString, AsyncResult<bool>> m_waiters;
};

// One received item checked and read; none when it is not for this install (or has no "nid").
std::optional<TourDefinition> tourDefinitionOf(const TourDependencies &tours, const QJsonObject &item);
// The layout options of a "field_extra_config" value: an object in JSON, possibly inside HTML markup.
QVariantMap tourExtraConfigOf(const QJsonValue &value);

// Loads the "tour" contents of `language` (the current one by default) when due; true when the current
// language's tours were loaded by this call. The new table replaces the old only once it is complete.
QCoro::Task<bool> loadTourContents(TourDependencies tours, std::optional<std::chrono::milliseconds> timeout,
                                   std::optional<QString> language = {});

// The screen's tours that the viewer has not seen and is targeted by (a tour without targets never is).
QList<TourDefinition> eligibleToursForScreen(const TourDependencies &tours, const QString &screen);
QList<TourDefinition> eligibleToursForScreen(const TourDependencies &tours, const QString &screen,
                                             const TourViewer &viewer, const QHash<QString, QStringList> &seen);
MergedTour mergeTourSteps(const TourDependencies &tours, const QString &screen);
MergedTour mergeTours(const QString &screen, const QList<TourDefinition> &tours);
bool screenTourHasMedia(const TourDependencies &tours, const QString &screen);

// The preference "tours": screen name to the ids seen there; anything unreadable is empty.
QHash<QString, QStringList> loadSeenTours(const TourDependencies &tours);
QCoro::Task<> markTourSeen(TourDependencies tours, MergedTour tour);

void precacheAllTourMedia(const TourDependencies &tours);
void precacheTourMedia(const TourDependencies &tours, const MergedTour &tour);

}  // namespace mirrow::app
