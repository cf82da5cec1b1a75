#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

class RootView;
class UserModel;

// A placement's name and the item chosen for it.
using PlacementPick = std::pair<QString, QJsonObject>;

// The service's promotional items ("ads" web contents) per language and placement, which of them the user
// may see, and the weighted rotation between them. One registry per execution context, on its thread. The
// pictures of the picked items are fetched ahead while `shownOn`, the screen the content shows on, is up
// (a context without one passes noRootView()).
class ContentPlacements {
public:
    // Loads the items of `language` (default: the current one) when due: never loaded, the service's mark
    // moved, or older than six hours. True when items were loaded for the language current at the end.
    static QCoro::Task<bool> refreshPlacements(RootView &shownOn,
                                               std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                                               std::optional<QString> language = std::nullopt);

    // The delivered item in the form placements keep; none when it is not to be loaded here (its type,
    // version bounds, app or channel, or an ad-network item).
    static std::optional<QJsonObject> placementItemFrom(const QJsonObject &delivered);

    // The placement's items for the session's user; without one, for a free user who is no admin.
    static QList<QJsonObject> eligiblePlacementItems(const QString &name, const UserModel *users);
    static bool isPlacementItemEligible(const QJsonObject &item, bool isAdmin, const QString &userKind);
    static std::optional<PlacementPick> pickPlacementItem(RootView &shownOn, const QString &name,
                                                          bool excludeAdNetwork = false, bool force = false,
                                                          const UserModel *users = nullptr);
    static std::optional<PlacementPick> firstAdNetworkItem(const QString &name, const UserModel *users = nullptr);
    static void precachePlacementMedia(RootView &shownOn, const QJsonObject &item);
    static void rotateAllPlacements(RootView &shownOn);

    static bool isPlacementShowing(const QString &name);
    static void placementShown(const QString &name);
    // Never below zero: a view that goes away twice does not make the placement look hidden while shown.
    static void placementHidden(const QString &name);
    static void advancePlacement(const QString &name);

    static const QHash<QString, QHash<QString, QList<QJsonObject>>> &placementItems();
    static void setPlacementItems(const QString &language, QHash<QString, QList<QJsonObject>> items);
    static int rotationCounter(const QString &name);
    static int shownCount(const QString &name);
    static const QHash<QString, QJsonObject> &adUnitFailures();
    static void clearAdUnitFailures();
    // Forgets every item and counter (tests).
    static void reset();
};

// Whether the model's signed-in user has the role; false without a user.
bool userHasRole(const UserModel *model, const QString &role);

}  // namespace mirrow::app
