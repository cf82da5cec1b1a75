// "nextConfig" in the program's own preferences file, over a returning start's configuration step against
// the fake service: the start applies the cached configuration, then the one it fetches a moment later.
#include <QFile>
#include <QTemporaryDir>

#include "config_endpoints.h"
#include "config_fixture.h"
#include "config/config_refresh.h"
#include "fake_service.h"
#include "plugins/plugins.h"

using namespace mirrow;
using namespace mirrow::app;
using namespace mirrow::test;
using namespace std::chrono_literals;
namespace fake = mirrow::fake;

namespace {

struct StartCase {
    std::string name;
    // From the cached configuration's application to the fetch's.
    std::chrono::milliseconds fetchedAfter;
    // The fetched configuration's "config_update_interval"; the cached one has none (15 minutes).
    const char *fetchedInterval;
    // Of the preferences file, over the whole step.
    int writes;
    // "nextConfig" after the step, from the cached configuration's application.
    std::chrono::milliseconds next;

    friend void PrintTo(const StartCase &start, std::ostream *out) { *out << start.name; }
};

class NextConfigFileTest : public ConfigTest, public ::testing::WithParamInterface<StartCase> {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        file = host::createFilePreferences(path());
        runTask(file->open());
        preferences = std::make_shared<PreferencesStore>(file);
        ServiceLocator::instance().replaceSingleton<PreferencesStore>(preferences);

        state->config = fake::Json::object({{"config_update_interval", fake::Json::string(GetParam().fetchedInterval)}});
        fake::addConfigEndpoints(service, state);
        ASSERT_GT(service.start(), 0);
        HostRegistry &hosts = HostRegistry::instance();
        const QString base = QString::fromStdString(service.baseUrl());
        hosts.addKnownHost(base);
        hosts.setBaseUrl(base);
        hosts.recomputeApiMode();
        hosts.setHostConfirmed(true);
    }
    void TearDown() override
    {
        // The client's connections go first, so the service does not wait for them to time out.
        ServiceLocator::instance().reset();
        api.reset();
        service.stop();
        ConfigTest::TearDown();
    }

    QString path() const { return folder.filePath(QStringLiteral("preferences.json")); }

    QByteArray contents() const
    {
        QFile read(path());
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    }

    // The file's values laid out otherwise, as another writer might: a write of the store lays them out anew.
    void layOut()
    {
        laidOut = contents().replace("\"nextConfig\"", "\"nextConfig\" ");
        QFile write(path());
        ASSERT_TRUE(write.open(QIODevice::WriteOnly | QIODevice::Truncate));
        write.write(laidOut);
    }

    // Whether the store wrote the file since it was laid out; laid out again for the next look. A value set as
    // the file holds it goes after the store's earlier changes on its worker and writes nothing itself.
    bool writtenSinceLaidOut()
    {
        EXPECT_TRUE(runTask(file->setValue(QStringLiteral("privacyPolicyAgreed"), true)));
        const bool written = contents() != laidOut;
        layOut();
        return written;
    }

    QTemporaryDir folder;
    std::shared_ptr<platform::Preferences> file;
    std::shared_ptr<fake::ConfigEndpointState> state = std::make_shared<fake::ConfigEndpointState>();
    fake::FakeService service;
    QByteArray laidOut;
};

// A time that moves later by less than a minute keeps the stored one; one that moves further, or earlier,
// is written.
TEST_P(NextConfigFileTest, TheStepWritesOnlyATimeThatMoved)
{
    const StartCase &start = GetParam();
    QDateTime now = QDateTime::currentDateTime();
    api->marks().setClock([&] { return now; });
    // The start before, two minutes ago, fetched then.
    ASSERT_TRUE(runTask(file->setValue(QStringLiteral("privacyPolicyAgreed"), true)));
    ASSERT_TRUE(runTask(file->setValue(QStringLiteral("nextConfig"), nextConfigText(now.addSecs(10 * 60)))));
    layOut();

    const QDateTime applied = now;
    runTask(config->apply(json(R"({"config":{}})")));
    int writes = writtenSinceLaidOut();
    now = now.addMSecs(start.fetchedAfter.count());
    ASSERT_TRUE(runTask(config->refresh(), 20s).succeeded());
    writes += writtenSinceLaidOut();

    EXPECT_EQ(writes, start.writes);
    const std::optional<QDateTime> next = parseNextConfig(preferences->prefsGetString("nextConfig").value_or(""));
    ASSERT_TRUE(next);
    EXPECT_EQ(nextConfigText(*next), nextConfigText(applied.addMSecs(start.next.count())));
    // What the next start reads.
    runTask(file->reload());
    EXPECT_EQ(file->value(QStringLiteral("nextConfig")), QVariant(nextConfigText(*next)));
}

INSTANTIATE_TEST_SUITE_P(
    ReturningStarts, NextConfigFileTest,
    ::testing::Values(StartCase{"a fetch a moment after the cached configuration", 30ms, "15", 1, 12min},
                      StartCase{"a fetch an interval later", 15min, "15", 2, 15min + 12min},
                      StartCase{"a fetched configuration with a shorter interval", 30ms, "5", 2, 30ms + 2min}),
    ConfigTest::caseName<::testing::TestParamInfo<StartCase>>);

}  // namespace
