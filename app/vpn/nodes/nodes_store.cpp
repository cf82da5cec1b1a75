/*
 * Fetches the node list, groups it by type and region, and keeps region names, weights and missing
 * flags beside it. A refresh runs in a fixed order: fetch, regroup, note the regions, check the
 * selection against the new lists, then start the refreshes of names and weights on their own. The
 * API client's marks decide whether a fetch is due and show which one is under way. Building the
 * store already starts restoring the stored selection. The coroutines hold a guarded pointer to
 * the store, because it can be destroyed while they wait.
 */
#include "nodes_store.h"

#include <QFile>
#include <QJsonDocument>
#include <QPointer>

#include "api/api_client.h"
#include "async/timeout.h"
#include "api/endpoints/catalogue_endpoints.h"
#include "api/hosts/host_registry.h"
#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/pictures/asset_alias.h"
#include "core/i18n/locale_model.h"
#include "core/logs/caught.h"
#include "core/secure/secure_store.h"
#include "core/service_locator.h"
#include "nodes_store_context.h"
#include "vpn/vpn_controller.h"
#include "vpn/public_ip/public_ip_detector.h"

namespace mirrow::app {
namespace {

// The first three make up the API client's marks; the last three are keys in the secure store.
const QString kNodeList = QStringLiteral("node_list");
const QString kNodeRegions = QStringLiteral("node_regions");
const QString kMiscSuffix = QStringLiteral("_misc");
const QString kStoredNodes = QStringLiteral("nodes");
const QString kStoredRemoteRegions = QStringLiteral("remoteRegions");
const QString kStoredRegionData = QStringLiteral("regionData");

// Refers to the store built last and turns null by itself when that store is destroyed.
QPointer<NodesStore> &activeStore()
{
    static QPointer<NodesStore> store;
    return store;
}

class ResourceRegionFlags final : public RegionFlags {
public:
    QCoro::Task<bool> preload(QString region) override
    {
        // Nothing is loaded here, only looked for: "US_west" gives "us" and asks for
        // :/assets/images/flags/us.png.
        const QString code = region.section(QLatin1Char('_'), 0, 0).toLower();
        co_return QFile::exists(QStringLiteral(":/assets/images/flags/%1.png").arg(code));
    }
    // No skin's pictures here: the app icon.
    QCoro::Task<QString> aliasFlag() override { co_return co_await resolveAliasAsset(noAssets(), QString::fromLatin1(kAliasFlagTemplate)); }
};

// Null until a client is registered. A node refresh then only checks the selection, and the region
// refreshes end at once.
std::shared_ptr<ApiClient> apiClient()
{
    auto &locator = ServiceLocator::instance();
    return locator.isReady<ApiClient>() ? locator.get<ApiClient>() : nullptr;
}

// Every start fetches the lists again, mostly as they were stored, and reads the stored node list and
// region data only when a fetch fails: written unread, the same text would go out under a fresh IV and
// have the vault sealed and synced again. The stored text is read first (one try; the file storage answers
// it from the vault it holds), and a list as it stands is not written.
QCoro::Task<> writeSecure(QString key, QJsonDocument document)
{
    // JSON objects keep their keys sorted, so equal content gives equal text, which the comparison
    // below relies on. Array order counts: the same nodes in another order are written again.
    const QString text = QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    // With nothing stored, the read gives no text, which never equals the new one, so a first list
    // is written.
    if (co_await secureRead(key, 0) == text)
        co_return;
    co_await secureWrite(key, text);
}

QHash<QString, QString> namesOf(const QJsonObject &object)
{
    QHash<QString, QString> names;
    for (auto it = object.begin(); it != object.end(); ++it)
        names.insert(it.key(), it.value().toVariant().toString());
    return names;
}

QJsonObject objectOf(const QHash<QString, QString> &names)
{
    QJsonObject object;
    for (auto it = names.begin(); it != names.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// Compares the region keys and not the texts, which naturally differ between languages. It is
// false when a region was added or removed, or when the language has no entry yet.
bool sameKeys(const QJsonValue &entry, const QHash<QString, QString> &names)
{
    if (!entry.isObject())
        return false;
    const QStringList keys = entry.toObject().keys();
    return QSet<QString>(keys.begin(), keys.end()) == QSet<QString>(names.keyBegin(), names.keyEnd());
}

// The country code whose flag is missing; Taiwan's regions use the same flag as the rest of its code.
QString flagCode(const QString &region)
{
    // "us_west" gives "us", so several regions of one country leave a single entry among the
    // missing flags.
    const QString code = region.section(QLatin1Char('_'), 0, 0);
    return code == QLatin1String("tw") ? QStringLiteral("cn") : code;
}

}  // namespace

RegionFlags &resourceRegionFlags()
{
    static ResourceRegionFlags flags;
    return flags;
}

NodesStore::NodesStore(NodesDependencies dependencies, QObject *parent)
    : Listenable(parent), m_deps(std::move(dependencies))
{
    activeStore() = this;
    // The coroutine can outlive this lambda object, whose captures would die with the constructor.
    // Everything it needs is therefore passed as a parameter, which the coroutine keeps itself.
    auto resolveFlag = [](RegionFlags &flags, AsyncResult<QString> result) -> QCoro::Task<> {
        try {
            result.resolve(co_await flags.aliasFlag());
        } catch (...) {
            logCaught(QStringLiteral("Resolving the default node alias"));
            // The result is resolved on failure too, so whoever waits for the picture gets the
            // default one.
            result.resolve(QString::fromLatin1(kDefaultAliasAsset));
        }
    };
    detach(resolveFlag(m_deps.flags, m_aliasFlagPath));
    // The task starts running at once, before setUserModel can be called, so the restore has to
    // cope without a user model.
    detach(runRestore());
}

NodesStore::~NodesStore() = default;

void NodesStore::setUserModel(UserModel *users) { m_users = users; }

UserModel *NodesStore::userModel() const { return m_users.data(); }

NodesStore *NodesStore::active() { return activeStore(); }

// One table for the process, not one for each store; restoreNodeSelection empties and refills it.
QHash<QString, QHash<QString, QString>> &NodesStore::maskedNodeNames()
{
    static QHash<QString, QHash<QString, QString>> names;
    return names;
}

std::optional<Node> NodesStore::selectedNode() const
{
    // Empty in two cases: nothing is selected, or the selection names a type and region without a
    // node.
    return m_selection ? m_selection->selected : std::nullopt;
}

// --- Node list ---

QCoro::Task<> NodesStore::refreshNodes(bool force, std::optional<std::chrono::milliseconds> timeout, bool retest)
{
    // Fetches and regroups the list when that is due, and otherwise only checks the selection
    // against the lists at hand. Even a forced refresh asks the client whether a fetch is due;
    // force only leaves the server's mark out of that question.
    QPointer<NodesStore> self(this);
    // Taken before the first wait, so the region names are asked for in the language set when the
    // refresh began.
    const QString language = LocaleModel::instance().language();
    std::shared_ptr<ApiClient> client = apiClient();
    bool regionsChanged = false;
    NeedsRefreshOptions due;
    due.useServerMark = !force;
    if (!client || !client->needsRefresh(kNodeList, due)) {
        // Nothing new was fetched (a fetch may still be on its way): lists not loaded yet are no reason to
        // drop the chosen node.
        co_await revalidateSelection(retest, false);
    } else {
        bool again = false;
        try {
            client->marks().setInFlight(kNodeList, true);
            const StoreAccount account = storeAccount(m_users);
            LocaleModel &locale = LocaleModel::instance();
            const QString countryBefore = locale.chosenCountry();
            PublicIpDetector *detector = publicAddressDetector();
            if (detector) {
                // With a country chosen, or the automatic choice off, the lookup only fills an
                // empty public country and runs in the background. Otherwise the list waits for
                // the lookup, at most for the timeout if one was given.
                if (!locale.chosenCountry().isEmpty() || !locale.countryAutomatic()) {
                    if (detector->publicCountry().isEmpty())
                        detach(detector->refreshPublicCountry(timeout));
                } else if (timeout) {
                    try {
                        auto lookUp = detector->refreshPublicCountry(timeout);
                        co_await withTimeout(std::move(lookUp), *timeout);
                    } catch (...) {
                        // A slow country lookup never holds up the list.
                        logCaught(QStringLiteral("Looking up the nodes' countries"));
                    }
                } else {
                    co_await detector->refreshPublicCountry(timeout);
                }
            }
            const std::optional<QString> token = account.token;
            const std::optional<QString> kind = account.kind;
            const QJsonArray list = co_await fetchNodes(*client, timeout, token, kind);
            if (!self)
                co_return;
            m_rawNodeList = list;
            const QJsonDocument stored(list);
            // Written in the background; the refresh goes on without waiting for storage.
            detach(writeSecure(kStoredNodes, stored));
            client->markFetched(kNodeList);

            QSet<QString> regions;
            // The lists must be rebuilt before the selection is checked, since revalidateSelection
            // reads them.
            regroup(list, regions);
            regionsChanged = co_await noteRegions(std::move(regions));
            if (!self)
                co_return;
            co_await revalidateSelection(retest);
            client->marks().setInFlight(kNodeList, false);
            const QString countryAfter = LocaleModel::instance().chosenCountry();
            // A country that changed during the fetch calls for another list: from none to "de"
            // fetches again, from "de" to none does not. The listeners are then told by the second
            // round instead of this one.
            again = countryAfter != countryBefore && !countryAfter.isEmpty();
            if (!again)
                notifyListeners();
        } catch (...) {
            logCaught(QStringLiteral("Refreshing the node list"));
            if (self) {
                client->marks().setInFlight(kNodeList, false);
                notifyListeners();
            }
        }
        if (!self)
            co_return;
        // Reached after the in-flight mark was cleared, so the second round does not find this one
        // still under way. That round also starts the name and weight refreshes, hence the return.
        if (again) {
            co_await refreshNodes(true, timeout, retest);
            co_return;
        }
    }
    if (!self)
        co_return;
    const std::optional<QString> namesLanguage = language;
    // Also reached when the list was not due or its fetch failed; both refreshes check for
    // themselves whether they are due.
    detach(refreshRegionNames(regionsChanged, namesLanguage, timeout));
    detach(refreshRegionMisc());
}

// Rebuilds both lists in one go without waiting, so no other coroutine on this thread sees them
// half filled. Entries without a type or a region are left out; disabled nodes count towards the
// regions too.
void NodesStore::regroup(const QJsonArray &list, QSet<QString> &regions)
{
    m_enabledNodes.clear();
    m_disabledNodes.clear();
    for (const QJsonValue &element : list) {
        if (!element.isObject())
            continue;
        Node node = nodeFromJson(element.toObject());
        if (!node.type || !node.region)
            continue;
        // Copied out first, because the node is moved into the list they index.
        const QString type = *node.type;
        const QString region = *node.region;
        NodesByType &target = node.disable ? m_disabledNodes : m_enabledNodes;
        target[type][region].append(std::move(node));
        regions.insert(region);
    }
}

// True when the regions changed after an earlier list; flags of new regions are loaded one by one.
QCoro::Task<bool> NodesStore::noteRegions(QSet<QString> regions)
{
    if (regions == m_knownRegions)
        co_return false;
    // The first list is no change: from nothing to {us, de} gives false, from {us, de} to {us, fr}
    // gives true.
    const bool changed = !m_knownRegions.isEmpty();
    // Replaced before the first wait, so an overlapping call compares with the new set and does
    // not load the same flags again.
    const QSet<QString> old = std::exchange(m_knownRegions, regions);
    QPointer<NodesStore> self(this);
    for (const QString &region : regions) {
        if (old.contains(region))
            continue;
        bool loaded = false;
        try {
            loaded = co_await m_deps.flags.preload(region);
        } catch (...) {
            logCaught(QStringLiteral("Noting the regions"));
        }
        if (!self)
            co_return changed;
        // A flag whose loading threw counts as missing too, and the remaining regions are still
        // tried.
        if (!loaded)
            m_missingFlagCodes.insert(flagCode(region));
    }
    co_return changed;
}

// --- Region names and extras ---

QCoro::Task<> NodesStore::restoreRegionNames()
{
    QPointer<NodesStore> self(this);
    const std::optional<QJsonValue> stored = co_await secureReadJson(kStoredRemoteRegions);
    if (!self || !stored || !stored->isObject())
        co_return;
    const QJsonObject byLanguage = stored->toObject();
    // Languages already in memory are skipped: names fetched while the storage was being read are
    // newer.
    for (auto it = byLanguage.begin(); it != byLanguage.end(); ++it)
        if (it.value().isObject() && !m_regionNames.contains(it.key()))
            m_regionNames.insert(it.key(), namesOf(it.value().toObject()));
}

// Fetches one language, then brings English and simplified Chinese in line when their regions
// differ. It calls itself for those, passing the map gathered so far as `partial`; only the
// outermost call reads and writes the stored map.
QCoro::Task<> NodesStore::refreshRegionNames(bool force, std::optional<QString> language,
                                             std::optional<std::chrono::milliseconds> timeout,
                                             std::optional<QJsonObject> partial)
{
    QPointer<NodesStore> self(this);
    const QString lang = language.value_or(LocaleModel::instance().language());
    std::shared_ptr<ApiClient> client = apiClient();
    if (!client)
        co_return;
    NeedsRefreshOptions due;
    due.language = lang;
    due.freshWithoutMark = !force;
    if (!client->needsRefresh(kNodeRegions, due))
        co_return;
    try {
        client->marks().setInFlight(kNodeRegions, true);
        const QJsonObject fetched = co_await fetchRegions(*client, lang, timeout);
        if (!self)
            co_return;
        const QHash<QString, QString> names = namesOf(fetched);
        m_regionNames.insert(lang, names);
        MarkFetchedOptions mark;
        mark.language = lang;
        client->markFetched(kNodeRegions, mark);
        client->marks().setInFlight(kNodeRegions, false);
        // The listeners get the new names before storage and the other languages are dealt with,
        // which may take much longer.
        notifyListeners();

        const bool readHere = !partial;
        QJsonValue persisted;
        if (partial)
            persisted = *partial;
        else if (const std::optional<QJsonValue> read = co_await secureReadJson(kStoredRemoteRegions))
            persisted = *read;
        if (!self)
            co_return;
        QJsonObject map;
        if (persisted.isObject()) {
            map = persisted.toObject();
            map.insert(lang, objectOf(names));
            if (HostRegistry::instance().hostConfirmed()) {
                for (const QString &other : {QStringLiteral("en"), QStringLiteral("zh_hans")}) {
                    // After a fetch with regions {us, fr}, a stored English entry with {us, de} is
                    // fetched again, while one with {us, fr} is left alone whatever its texts say.
                    if (other == lang || sameKeys(map.value(other), names))
                        continue;
                    const std::optional<QString> otherLanguage = other;
                    const std::optional<QJsonObject> partialMap = map;
                    co_await refreshRegionNames(false, otherLanguage, timeout, partialMap);
                    if (!self)
                        co_return;
                    // Taken from memory, as the nested call returns no map. This also works when
                    // that call found no fetch due, for instance because a deeper call had already
                    // fetched the language.
                    if (m_regionNames.contains(other))
                        map.insert(other, objectOf(m_regionNames.value(other)));
                }
            }
        } else {
            // Nothing usable was stored, so the map is built from the names in memory, without
            // fetching other languages.
            for (auto it = m_regionNames.begin(); it != m_regionNames.end(); ++it)
                map.insert(it.key(), objectOf(it.value()));
        }
        // One write covers the languages gathered above. A failure in a nested call is caught
        // there, so the others are still written.
        if (readHere) {
            const QJsonDocument document(map);
            co_await writeSecure(kStoredRemoteRegions, document);
        }
    } catch (...) {
        logCaught(QStringLiteral("Refreshing the region names"));
        if (self)
            client->marks().setInFlight(kNodeRegions, false);
    }
}

QCoro::Task<> NodesStore::refreshRegionMisc()
{
    QPointer<NodesStore> self(this);
    std::shared_ptr<ApiClient> client = apiClient();
    if (!client)
        co_return;
    NeedsRefreshOptions due;
    due.suffix = kMiscSuffix;
    if (!client->needsRefresh(kNodeRegions, due))
        co_return;
    // Gives "node_regions_misc", so this fetch and that of the region names have separate
    // in-flight marks. The calls that take options get the suffix on its own instead.
    const QString flag = kNodeRegions + kMiscSuffix;
    try {
        client->marks().setInFlight(flag, true);
        const QJsonObject extras = co_await fetchRegionMiscellaneous(*client);
        if (!self)
            co_return;
        const QJsonDocument stored(extras);
        detach(writeSecure(kStoredRegionData, stored));
        MarkFetchedOptions mark;
        mark.suffix = kMiscSuffix;
        client->markFetched(kNodeRegions, mark);
        client->marks().setInFlight(flag, false);
        QHash<QString, int> weights;
        for (auto it = extras.begin(); it != extras.end(); ++it) {
            const QJsonValue weight = it.value().toObject().value(QLatin1String("weight"));
            // Both 7 and "7" give 7. No weight, a text such as "high", a fraction such as 2.5 or a
            // number too large for int gives 0.
            const QString text = weight.isUndefined() ? QStringLiteral("0") : weight.toVariant().toString();
            bool ok = false;
            const int value = text.toInt(&ok);
            weights.insert(it.key(), ok ? value : 0);
        }
        // Replaced as a whole, so a region no longer listed loses its weight, while a failed fetch
        // leaves the earlier weights in place.
        m_regionWeights = std::move(weights);
        notifyListeners();
    } catch (...) {
        logCaught(QStringLiteral("Refreshing the region details"));
        if (self)
            client->marks().setInFlight(flag, false);
    }
}

}  // namespace mirrow::app
