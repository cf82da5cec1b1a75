// The node store against the fake service: grouping, the stored lists, the selection and its revalidation.
#include <QJsonArray>
#include <QJsonDocument>
#include <map>

#include "fake_node_lists.h"
#include "nodes_fixture.h"
#include "support/fake_node_tunnel.h"
#include "core/pictures/asset_alias.h"
#include "vpn/nodes/nodes_store.h"
#include "vpn/vpn_controller.h"

namespace mirrow::test {
namespace {

using namespace std::chrono_literals;
using app::Node;
using app::NodesStore;
using app::NodeSelection;

// Every region has a flag but "sg".
class FlagsButSingapore final : public app::RegionFlags {
public:
    // Finishes without waiting for anything. The false for "sg" is what puts that code into
    // missingFlagCodes() in the grouping test.
    QCoro::Task<bool> preload(QString region) override { co_return region != "sg"; }
    QCoro::Task<QString> aliasFlag() override { co_return QString::fromLatin1(app::kDefaultAliasAsset); }
};

// Serves a canned node list and builds the store only when a test first asks for it, so that a
// test can store a selection or change the tunnel mode before the store reads either.
class NodesStoreTest : public NodesFixture {
protected:
    void SetUp() override
    {
        NodesFixture::SetUp();
        // Forced, so that the result does not depend on the machine running the tests. The helper
        // mode test turns it to false before it builds its store.
        app::VpnController::overridePacketTunnelPresent(true);
        serveNodes(fake::fakeNodeListWithEdges());
    }

    void TearDown() override
    {
        // The store goes before the base class empties the locator and stops the service that it
        // works with.
        m_store.reset();
        app::VpnController::overridePacketTunnelPresent(std::nullopt);
        NodesFixture::TearDown();
    }

    // Wraps the list in the reply the endpoint gives and replaces the one served before, so the
    // next fetch sees the new list.
    void serveNodes(fake::Json list)
    {
        fake::CatalogueAnswer value;
        value.reply = fake::Json::object({{"status", fake::Json::string("ok")}, {"node_list", std::move(list)}});
        answer("/api/v3/node/get", std::move(value));
    }

    // Builds the store on the first call and waits until the stored selection has been restored.
    // Whatever a test wants restored must be in storage before that call.
    NodesStore &store()
    {
        if (!m_store) {
            m_store = std::make_unique<NodesStore>(tunnel.dependencies(app::plainRegionTestPresenter(), flags));
            // The store is passed as a parameter because parameters are copied into the
            // coroutine's frame, while a capture would live in the lambda object.
            runTask([](const NodesStore *s) -> QCoro::Task<> { co_await s->selectionRestored(); }(m_store.get()));
        }
        return *m_store;
    }

    // Passing true fetches even when no refresh is due, so calling this twice asks the service
    // twice.
    void refresh() { runTask(store().refreshNodes(true)); }

    // The next start: its own node store, secure store and API client (nothing read, nothing fetched yet)
    // over the same storage.
    void startAgain()
    {
        // The old store goes before the services under it are swapped. The new secure store takes
        // over the old one's service name, which is how it finds the entries written earlier. No
        // new node store is built here; the next store() call does that.
        m_store.reset();
        auto &locator = app::ServiceLocator::instance();
        secure = std::make_shared<app::SecureStore>(secure->serviceName());
        locator.replaceSingleton<app::SecureStore>(secure);
        client = std::make_shared<app::ApiClient>();
        client->initFields();
        locator.replaceSingleton<app::ApiClient>(client);
    }

    // Reads what the platform's storage holds, without going through SecureStore, so that a test
    // can compare the stored form itself. Empty when the key has no entry.
    std::optional<QString> storedText(const QString &key) const
    {
        return platform.secureStorage->stored(secure->serviceName(), key);
    }

    // Writes the entry in the shape the store itself uses: type, region and the selected node.
    // Call it before the first store(), since the selection is restored when the store is built.
    // The node passes through text because the fake service and Qt have different JSON types.
    void storeSelection(const char *type, const char *region, fake::Json node)
    {
        const QJsonObject selected = QJsonDocument::fromJson(QByteArray::fromStdString(fake::writeJson(node))).object();
        const QJsonObject stored{{"type", type}, {"region", region}, {"selected", selected}};
        ASSERT_TRUE(runTask(app::secureWrite("node", QString::fromUtf8(QJsonDocument(stored).toJson()))));
    }

    // A node without an id yields an empty string, so the result has as many entries as the list
    // and a stray node shows up in a comparison.
    static QStringList ids(const QList<Node> &nodes)
    {
        QStringList out;
        for (const Node &n : nodes)
            out.append(n.id.value_or(QString()));
        return out;
    }

    // Down throughout; what the store asks of it is recorded.
    FakeNodeTunnel tunnel;
    // Declared before m_store, like the tunnel, so both outlive the store that is given them.
    FlagsButSingapore flags;

private:
    std::unique_ptr<NodesStore> m_store;
};

TEST_F(NodesStoreTest, GroupsByTypeAndRegionAndDropsIncompleteEntries)
{
    refresh();
    const auto &enabled = store().enabledNodes();
    EXPECT_EQ(enabled.keys(), (QStringList{"free", "svip", "vip"}));
    EXPECT_EQ(ids(enabled["free"]["jp_tokyo"]), (QStringList{"1", "2"}));
    EXPECT_EQ(ids(enabled["free"]["us_dallas"]), QStringList{"3"});
    EXPECT_EQ(ids(enabled["vip"]["jp_tokyo"]), QStringList{"4"});
    EXPECT_EQ(ids(enabled["svip"]["sg"]), QStringList{"9"});
    EXPECT_EQ(ids(store().disabledNodes()["free"]["jp_tokyo"]), QStringList{"5"});
    EXPECT_EQ(ids(store().disabledNodes()["free"]["us_dallas"]), QStringList{"6"});
    EXPECT_EQ(store().knownRegions(), (QSet<QString>{"jp_tokyo", "us_dallas", "sg"}));
    EXPECT_EQ(store().missingFlagCodes(), QSet<QString>{"sg"});
    // The raw list and its stored copy keep all 10 entries, whereas the groups checked above hold
    // 7 ids: 1, 2, 3, 4 and 9 enabled, 5 and 6 disabled.
    EXPECT_EQ(store().rawNodeList().size(), 10);

    const auto stored = runTask(app::secureReadJson("nodes"));
    ASSERT_TRUE(stored && stored->isArray());
    EXPECT_EQ(stored->toArray().size(), 10);
}

TEST_F(NodesStoreTest, ARefreshThatIsNotDueOnlyRevalidates)
{
    refresh();
    runTask(store().refreshNodes(false));
    // The forced refresh made the one call; the second refresh, coming right after it, adds none.
    EXPECT_EQ(service.callCount("/api/v3/node/get"), 1u);
}

TEST_F(NodesStoreTest, AFailedFetchKeepsTheOldLists)
{
    refresh();
    fake::HttpScenario down;
    down.errorStatus = 500;
    down.errorBody = R"({"message":"down"})";
    service.setScenario("/api/v3/node/get", down);
    int notified = 0;
    QObject listening;  // ends the connection with the test's body
    QObject::connect(&store(), &app::Listenable::changed, &listening, [&] { ++notified; });
    // Forced, since a refresh that is not due would never reach the failing endpoint.
    runTask(store().refreshNodes(true));
    EXPECT_EQ(ids(store().enabledNodes()["free"]["jp_tokyo"]), (QStringList{"1", "2"}));
    // Listeners are told about a failed refresh too. The exact number of notifications is left
    // open.
    EXPECT_GE(notified, 1);
    // The failure path has to release the in-flight mark as well, not just the successful one.
    EXPECT_FALSE(client->marks().isInFlight("node_list"));
}

TEST_F(NodesStoreTest, ChoosingANodePushesStoresAndReportsTheNewNode)
{
    refresh();
    // Both nodes are copied out of the lists, so the later comparison does not hang on what the
    // store does to its lists in between.
    const Node first = store().enabledNodes()["free"]["jp_tokyo"][0];
    const Node second = store().enabledNodes()["free"]["jp_tokyo"][1];
    ASSERT_TRUE(runTask(store().selectNode("free", "jp_tokyo", first)));
    ASSERT_TRUE(runTask(store().selectNode("free", "jp_tokyo", second)));
    // The analytics parameters are set some time after selectNode() has returned, hence the wait.
    ASSERT_TRUE(spinUntil([&] { return analytics->defaultParameters().value("node_name") == "Node 2"; }));

    EXPECT_EQ(store().selectedNode()->id, "2");
    // One push for each choice, although both nodes are in the same region.
    EXPECT_EQ(tunnel.pushes.size(), 2u);
    EXPECT_EQ(analytics->defaultParameters().value("node_name").toString(), "Node 2");
    EXPECT_EQ(analytics->defaultParameters().value("node_type").toString(), "free");
    const auto stored = runTask(app::secureReadJson("node"));
    ASSERT_TRUE(stored && stored->isObject());
    EXPECT_EQ(stored->toObject().value("region").toString(), "jp_tokyo");
    EXPECT_EQ(stored->toObject().value("selected").toObject(), app::nodeToJson(second));
}

TEST_F(NodesStoreTest, ARestoredSelectionSurvivesEmptyListsUntilTheFirstList)
{
    storeSelection("vip", "us_dallas", fake::fakeNode("40", "vip", "us_dallas", "192.0.2.40", 443));
    // This first store() call restores node 40. No list has been fetched yet, so there is nothing
    // to check the selection against and it stays.
    EXPECT_EQ(store().selectedNode()->id, "40");
    EXPECT_EQ(store().selection()->region, "us_dallas");

    // The list has vip nodes, but none in the chosen region: the selection goes.
    refresh();
    EXPECT_FALSE(store().selection().has_value());
    EXPECT_FALSE(runTask(app::secureReadJson("node")).has_value());
    // Losing the selection also removes the stored entry and turns the tunnel off once.
    EXPECT_EQ(tunnel.turnOffs, 1);
}

TEST_F(NodesStoreTest, ASelectionWhoseTypeHasNoNodesIsCleared)
{
    // The served list has the types free, svip and vip. Here the whole type is absent, where the
    // test above had the type but not the region.
    storeSelection("regular", "jp_tokyo", fake::fakeNode("50", "regular", "jp_tokyo", "192.0.2.50", 443));
    refresh();
    EXPECT_FALSE(store().selection().has_value());
}

TEST_F(NodesStoreTest, TheListsCopyOfTheChosenNodeKeepsWhatItsTestLearnt)
{
    storeSelection("free", "jp_tokyo",
                   fake::fakeNode("2", "free", "jp_tokyo", "192.0.2.2", 443,
                                  {{"tls_mode", fake::Json::string("77")},
                                   {"dns_protocol", fake::Json::string("dot")},
                                   {"ipv6_enable", fake::Json::boolean(true)}}));
    refresh();
    ASSERT_TRUE(store().selection().has_value());
    // Ids 1 and 2 are listed in that order, so index 1 is the chosen node 2. Its three values come
    // from the stored selection and are carried over into the freshly fetched copy.
    const Node copy = store().enabledNodes().value("free").value("jp_tokyo").at(1);
    EXPECT_EQ(copy.tlsMode, "77");
    EXPECT_EQ(copy.dnsProtocol, "dot");
    EXPECT_TRUE(copy.ipv6Enable);
}

// Without a signed-in account the id alone identifies the chosen node.
TEST_F(NodesStoreTest, ForAGuestTheSameIdWithANewAddressIsStillTheChosenNode)
{
    storeSelection("free", "jp_tokyo", fake::fakeNode("1", "free", "jp_tokyo", "198.51.100.99", 443));
    refresh();
    ASSERT_TRUE(store().selection().has_value());
    // The selection keeps the address it was stored with; a match by id does not swap in the
    // list's address.
    EXPECT_EQ(store().selectedNode()->ip, "198.51.100.99");
}

TEST_F(NodesStoreTest, InHelperModeARestoredSelectionIsPushedOnce)
{
    app::VpnController::overridePacketTunnelPresent(false);
    storeSelection("free", "jp_tokyo", fake::fakeNode("1", "free", "jp_tokyo", "192.0.2.1", 443));
    // Building the store is enough to cause the push; nothing is refreshed or chosen here.
    store();
    ASSERT_TRUE(spinUntil([&] { return !tunnel.pushes.empty(); }));
    // Gives a second push that may be queued the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(tunnel.pushes.size(), 1u);
    ASSERT_TRUE(tunnel.pushes.front() == std::nullopt);
}

TEST_F(NodesStoreTest, RegionNamesAndWeightsArriveAfterTheList)
{
    refresh();
    // refresh() returns before the region data is there, so both parts are waited for. The stored
    // copy may come later still and has its own wait below.
    ASSERT_TRUE(spinUntil([&] { return !store().regionNames().isEmpty() && !store().regionWeights().isEmpty(); }));
    EXPECT_TRUE(store().regionNames().contains("en"));
    ASSERT_TRUE(spinUntil([&] { return runTask(app::secureReadJson("remoteRegions")).has_value(); }));
}

// Each start fetches the node list and the region data again and stores them. A start that gets them as the
// one before stored them leaves the storage alone (the vault would be sealed and synced again for nothing);
// a list that changed is stored.
TEST_F(NodesStoreTest, ListsFetchedAsTheyWereStoredAreNotWrittenAgain)
{
    const QString keys[] = {"nodes", "regionData"};
    // From the second start on, the storage half holds at once, because the texts of the start
    // before are still there.
    const auto fetchedAll = [&] {
        return spinUntil([&] { return storedText("nodes") && storedText("regionData"); }) &&
               spinUntil([&] { return !store().regionWeights().isEmpty(); });
    };
    // Two starts behind, each left to store what it fetched: the second adds the region names of the other
    // language, which the first left out.
    const auto storedNames = [&](const char *language) {
        return spinUntil([&] {
            const auto names = runTask(app::secureReadJson("remoteRegions"));
            return names && names->toObject().contains(language);
        });
    };
    for (const char *language : {"en", "zh_hans"}) {
        startAgain();
        refresh();
        ASSERT_TRUE(fetchedAll());
        ASSERT_TRUE(storedNames(language)) << language;
    }
    std::map<QString, std::optional<QString>> before;
    for (const QString &key : keys)
        before[key] = storedText(key);

    startAgain();
    // Both counters are read before refresh() builds the new store, so a write made while the
    // store is being built or restored counts as well.
    const int writes = platform.secureStorage->writes;
    const size_t miscFetches = service.callCount("/api/v3/node/region/miscellaneous");
    refresh();
    ASSERT_TRUE(spinUntil([&] { return service.callCount("/api/v3/node/region/miscellaneous") > miscFetches; }));
    ASSERT_TRUE(fetchedAll());
    // The condition never holds, so this just runs the event loop for 100 ms and lets a late write
    // show itself.
    spinUntil([] { return false; }, 100ms);
    for (const QString &key : keys)
        EXPECT_TRUE(storedText(key) == before[key]) << key.toStdString() << " keeps its stored form";
    // Equal texts alone would miss a rewrite with the same content or a write to another key; the
    // counter catches both.
    EXPECT_EQ(platform.secureStorage->writes, writes) << "nothing written";

    // One entry instead of 10, served before the next start so that its first fetch already
    // differs from what is stored.
    serveNodes(fake::Json::array({fake::fakeNodeListWithEdges().items().front()}));
    startAgain();
    refresh();
    ASSERT_TRUE(spinUntil([&] { return storedText("nodes") != before["nodes"]; })) << "a changed list is stored";
    EXPECT_EQ(runTask(app::secureReadJson("nodes"))->toArray().size(), 1);
}

}  // namespace
}  // namespace mirrow::test
