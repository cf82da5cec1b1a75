// The tunnel-provider stand-in against the fake extension over its real socket.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QLockFile>
#include <QtEndian>
#include <atomic>
#include <thread>

#include "platform/tunnel_provider_extension.h"
#include "platform/tunnel_provider_wire.h"
#include "tunnel_fixture.h"

namespace mirrow::test {
namespace {

using host::TunnelError;
using host::TunnelProviderManager;
using host::VpnStatus;

// Turns the asynchronous calls of the system that the base fixture creates into blocking ones, so
// that a test reads from top to bottom. A configuration is saved, loaded back and then started,
// and the fake program's records show what reached the extension. The helpers work on `system`;
// tests that need a second view of the store create another system on the same data folder. The
// wire and descriptor tests at the end run without this fixture.
class TunnelProviderTest : public TunnelFixture {
protected:
    // A saved configuration of this folder, as loaded back.
    std::shared_ptr<TunnelProviderManager> savedConfiguration(const QString &server = "QUENlark",
                                                              bool enabled = true) {
        // The caller gets the object from a fresh load, matched by identifier, and not the one
        // that was saved. A value lost on the way through the store would therefore show in the
        // tests.
        auto made = system->makeManager();
        made->setProtocolConfiguration(host::TunnelProviderProtocol{server, false});
        made->setLocalizedDescription(server);
        made->setEnabled(enabled);
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this
        // function has to return a pointer.
        EXPECT_EQ(complete([&](auto done) { made->saveToPreferences(done); }), std::nullopt);
        for (const auto &item : load())
            if (item->identifier() == made->identifier()) return item;
        // The test is marked as failed here, but the caller still gets an object it can
        // dereference.
        ADD_FAILURE() << "the saved configuration did not load";
        return made;
    }

    // Loads through `system` and blocks until the answer is there. A caller that expects a damaged
    // store passes `error`; without it a load error is dropped and only the list is seen.
    QList<std::shared_ptr<TunnelProviderManager>> load(std::optional<TunnelError> *error = nullptr) {
        Answer<QList<std::shared_ptr<TunnelProviderManager>>, std::optional<TunnelError>> answer;
        system->loadAllFromPreferences(answer.callback());
        EXPECT_TRUE(answer.wait());
        auto [list, loadError] = answer.value();
        if (error) *error = loadError;
        return list;
    }

    // The result is the error of the start request alone. No error does not yet mean a connected
    // tunnel, so tests that need one wait for the Connected status afterwards.
    std::optional<TunnelError> startTunnel(const std::shared_ptr<TunnelProviderManager> &configuration,
                                           QVariantMap options = {}) {
        return complete([&](auto done) { configuration->connection()->startVPNTunnel(options, done); });
    }

    // Each value is made from its own key, for example "v-ip" for "ip", so an option that is lost
    // or swapped with another shows up when the whole object is compared.
    static QVariantMap fullOptions() {
        QVariantMap options;
        for (const char *key :
             {"app", "ip", "port", "hive", "dnsProtocol", "uploadSpeedLimit", "downloadSpeedLimit",
              "ipv6Enable", "uid", "token", "device", "version", "force", "rules", "deviceApp", "deviceName",
              "deviceBrand", "deviceModel", "deviceOsVersion"})
            options.insert(key, QStringLiteral("v-%1").arg(key));
        return options;
    }
};

TEST_F(TunnelProviderTest, ConfigurationsAreStoredInOrderAndSeenByAnotherInstance) {
    // This one is not saved, so it must also be missing from the list of two further down.
    auto first = system->makeManager();
    EXPECT_EQ(first->connection()->status(), VpnStatus::Invalid)
        << "an unsaved configuration has no connection";
    savedConfiguration("QUENlark");
    savedConfiguration("other", false);

    // The second system shares nothing with the first but the folder and the socket path, so what
    // it lists must come from the stored file.
    auto other = host::TunnelProviderSystem::create({data.path(), fake.socketPath()});
    Answer<QList<std::shared_ptr<TunnelProviderManager>>, std::optional<TunnelError>> answer;
    other->loadAllFromPreferences(answer.callback());
    ASSERT_TRUE(answer.wait());
    const auto [list, error] = answer.value();
    ASSERT_EQ(error, std::nullopt);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]->protocolConfiguration()->serverAddress, QString("QUENlark"));
    EXPECT_TRUE(list[0]->isEnabled());
    EXPECT_EQ(list[1]->protocolConfiguration()->serverAddress, QString("other"));
    EXPECT_FALSE(list[1]->isEnabled());
    EXPECT_EQ(list[0]->connection()->status(), VpnStatus::Disconnected);
    // The callback notes the thread it ran on, while wait() spins on the test's own thread. Code
    // that handles load results must therefore not assume that it runs on the caller's thread.
    EXPECT_NE(answer.thread(), QThread::currentThread()) << "results come on the layer's own thread";
}

TEST_F(TunnelProviderTest, DamagedPreferencesAreAReadWriteError) {
    // The text breaks off inside an object, so the file exists and can be read but does not parse.
    QFile file(system->configurationFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{not json");
    file.close();

    std::optional<TunnelError> error;
    EXPECT_TRUE(load(&error).isEmpty());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, host::kVpnErrorDomain);
    EXPECT_EQ(error->code, host::kVpnConfigurationReadWriteFailed);

    // Saving has to fail as well: a save that took the damaged file for an empty list would
    // replace whatever could still be rescued from it.
    auto made = system->makeManager();
    const auto saveError = complete([&](auto done) { made->saveToPreferences(done); });
    ASSERT_TRUE(saveError);
    EXPECT_EQ(saveError->code, host::kVpnConfigurationReadWriteFailed);
    file.open(QIODevice::ReadOnly);
    EXPECT_EQ(file.readAll(), "{not json") << "a failed save leaves the stored file alone";
}

TEST_F(TunnelProviderTest, ConcurrentSaversLoseNothingAndReadersAlwaysFindTheFile) {
    // One configuration is stored before the reader starts. From then on an empty list or an error
    // can only come from a read that caught the file missing or half written.
    savedConfiguration();
    auto other = host::TunnelProviderSystem::create({data.path(), fake.socketPath()});
    std::atomic<bool> stop{false};
    std::atomic<int> emptyReads{0};
    // Reads the store directly and without pause while the saves run. A result that holds an error
    // in place of a list counts as an empty read too.
    std::thread reader([&] {
        while (!stop) {
            const auto read = host::tunnelstore::read(data.path());
            const auto *list = std::get_if<QList<host::TunnelProviderConfiguration>>(&read);
            if (!list || list->isEmpty()) ++emptyReads;
        }
    });
    // Copies of an Answer share their state, so the callbacks still reach the right entries when
    // the list grows and moves them.
    QList<ErrorAnswer> answers;
    for (int i = 0; i < 15; ++i) {
        // Both systems write to the same file, and no save is waited for here, so up to 30 of them
        // compete. A saver that read the list, lost the race and wrote its old copy back would
        // drop an entry.
        for (const auto &saver : {system, other}) {
            auto made = saver->makeManager();
            made->setEnabled(true);
            answers.append(ErrorAnswer());
            made->saveToPreferences(answers.last().callback());
        }
    }
    for (auto &answer : answers) {
        ASSERT_TRUE(answer.wait());
        EXPECT_EQ(std::get<0>(answer.value()), std::nullopt);
    }
    // The reader is stopped after the last save has answered, so it covers them all, and joined
    // before its counter is checked.
    stop = true;
    reader.join();
    // One configuration from the start plus 15 rounds with two systems: 1 + 15 * 2 = 31.
    EXPECT_EQ(stored().size(), 31);
    EXPECT_EQ(emptyReads.load(), 0);
}

TEST_F(TunnelProviderTest, ASaveWaitsForAnotherProgramThatHoldsTheLockBriefly) {
    // Another program is in the middle of its own save; ours must wait for it, not give up at once.
    QLockFile other(host::tunnelstore::filePath(data.path()) + ".lock");
    // The lock file is the path of the stored file with ".lock" added. The store has to use the
    // same name, or it would not notice this lock.
    ASSERT_TRUE(other.tryLock());
    // The lock is released from a second thread because store() below blocks this one. It stays
    // held for 300 ms, so a store that tried just once would come back with an error.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.unlock();
    });
    host::TunnelProviderConfiguration configuration;
    // store() is called without a manager object here, so the test has to supply the identifier
    // itself.
    configuration.identifier = "WAITING-SAVER";
    const auto error = host::tunnelstore::store(data.path(), configuration);
    release.join();
    EXPECT_EQ(error, std::nullopt) << (error ? error->description.toStdString() : std::string());
    EXPECT_EQ(stored().size(), 1);
}

TEST_F(TunnelProviderTest, StartAndStopMoveThroughTheStatusesAndNotifyOnTheMainThread) {
    auto configuration = savedConfiguration();
    // Guards `seen` and `offMainThread`. The test is there to find out whether notifications come
    // on the main thread, so it cannot rely on that for its own data.
    std::mutex mutex;
    QList<VpnStatus> seen;
    bool offMainThread = false;
    const auto token = system->addStatusObserver(
        QCoreApplication::instance(), [&](std::shared_ptr<host::VpnConnection> connection) {
            // One call on a wrong thread is enough to set the flag for good. The thread is checked
            // for every notification, the status is kept for this test's configuration only.
            std::lock_guard lock(mutex);
            offMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
            if (connection->manager()->identifier() == configuration->identifier())
                seen.append(connection->status());
        });

    ASSERT_EQ(startTunnel(configuration, fullOptions()), std::nullopt);
    // The status and its notification are awaited separately, because the connection can report
    // Connected before the observer has been called. The second condition takes the lock anew on
    // each poll, which lets the observer in between.
    ASSERT_TRUE(spinUntil([&] { return configuration->connection()->status() == VpnStatus::Connected; }));
    ASSERT_TRUE(spinUntil([&] {
        std::lock_guard lock(mutex);
        return !seen.isEmpty() && seen.last() == VpnStatus::Connected;
    }));
    const QJsonArray starts = fake.records("start");
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(object(starts, 0)["configuration"].toString(), configuration->identifier());
    EXPECT_EQ(object(starts, 0)["options"].toObject(), QJsonObject::fromVariantMap(fullOptions()));

    configuration->connection()->stopVPNTunnel();
    ASSERT_TRUE(spinUntil([&] { return configuration->connection()->status() == VpnStatus::Disconnected; }));
    // The observer holds references to local variables, so it is removed before they go out of
    // scope.
    system->removeStatusObserver(token);
    std::lock_guard lock(mutex);
    EXPECT_FALSE(offMainThread);
    // Only the step in between is checked. The wait above polled the status itself, so the
    // notification for Disconnected may not have arrived yet.
    EXPECT_TRUE(seen.contains(VpnStatus::Disconnecting));
}

TEST_F(TunnelProviderTest, StartIsRefusedForConfigurationsThatCannotRun) {
    // Never saved.
    auto unsaved = system->makeManager();
    // It has a protocol and is enabled, which leaves the missing save as the reason for the
    // refusal.
    unsaved->setProtocolConfiguration(host::TunnelProviderProtocol{"QUENlark", false});
    unsaved->setEnabled(true);
    EXPECT_EQ(startTunnel(unsaved, fullOptions())->code, host::kVpnConfigurationInvalid);

    // Disabled in the preferences.
    EXPECT_EQ(startTunnel(savedConfiguration("QUENlark", false), fullOptions())->code,
              host::kVpnConfigurationDisabled);

    // Changed in the preferences since this copy was loaded.
    auto copy = savedConfiguration();
    // This load yields another object for the same identifier. Saving that one moves the store
    // ahead of `copy`, which still holds the old state and must not start with it.
    for (const auto &item : load())
        if (item->identifier() == copy->identifier()) {
            item->setLocalizedDescription("renamed");
            complete([&](auto done) { item->saveToPreferences(done); });
        }
    EXPECT_EQ(startTunnel(copy, fullOptions())->code, host::kVpnConfigurationStale);

    // The extension is not there.
    auto lonely = host::TunnelProviderSystem::create({data.path(), data.filePath("missing.sock")});
    Answer<QList<std::shared_ptr<TunnelProviderManager>>, std::optional<TunnelError>> loaded;
    lonely->loadAllFromPreferences(loaded.callback());
    ASSERT_TRUE(loaded.wait());
    // The store holds the disabled configuration first and the renamed one second. Saving a stored
    // configuration again keeps its place, so last() is the renamed one.
    auto enabled = std::get<0>(loaded.value()).last();  // the renamed one, enabled and current
    EXPECT_EQ(startTunnel(enabled, fullOptions())->code, host::kVpnConnectionFailed);
    // None of the refused starts above may have reached the running extension.
    EXPECT_EQ(fake.records("start").size(), 0);
}

TEST_F(TunnelProviderTest, ProviderMessagesNeedARunningTunnelAndGetTheirAnswer) {
    auto configuration = savedConfiguration();
    auto session = std::dynamic_pointer_cast<host::TunnelProviderSession>(configuration->connection());
    ASSERT_TRUE(session);

    // Checked at the very end of the test, so that a late call of the refused message's handler
    // would be noticed too.
    int handlerCalls = 0;
    // A message can fail in two ways: a refusal is returned at once and leaves the handler
    // uncalled, while a message that was accepted gets its outcome through the handler.
    const auto refused = session->sendProviderMessage("{}", [&](auto) { ++handlerCalls; });
    ASSERT_TRUE(refused) << "a tunnel that is down cannot take messages";
    EXPECT_EQ(refused->domain, host::kVpnErrorDomain);

    ASSERT_EQ(startTunnel(configuration, fullOptions()), std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return session->status() == VpnStatus::Connected; }));
    Answer<std::optional<QByteArray>> answer;
    ASSERT_EQ(session->sendProviderMessage(R"({"cmd":"setforce","state":"global"})", answer.callback()),
              std::nullopt);
    ASSERT_TRUE(answer.wait());
    EXPECT_EQ(std::get<0>(answer.value()), QByteArray(R"({"ok":true})"));
    // "raw" is the message text as it arrived, so this shows that the bytes are passed on without
    // being parsed and written again.
    EXPECT_EQ(object(fake.records("message"), 0)["raw"].toString(), R"({"cmd":"setforce","state":"global"})");

    // The extension goes away while a message waits: no answer, and the tunnel counts as down.
    fake.script({{"dropOnMessage", true}});
    Answer<std::optional<QByteArray>> lost;
    // The message is accepted because the tunnel is still up at this point. The loss shows later,
    // as a handler call without data.
    ASSERT_EQ(session->sendProviderMessage("{}", lost.callback()), std::nullopt);
    ASSERT_TRUE(lost.wait());
    EXPECT_EQ(std::get<0>(lost.value()), std::nullopt);
    EXPECT_TRUE(spinUntil([&] { return session->status() == VpnStatus::Disconnected; }));
    EXPECT_EQ(handlerCalls, 0);
}

TEST(TunnelWire, FramesSurviveSplitReadsAndBadLengthsEndTheStream) {
    const QByteArray one = host::tunnelwire::encodeFrame({{"type", "status"}, {"status", 3}});
    const QByteArray two = host::tunnelwire::encodeFrame({{"type", "reply"}, {"seq", 7}});
    host::tunnelwire::FrameReader reader;
    // A frame is a four-byte big-endian length followed by that many bytes of JSON. The two frames
    // are joined to cut them at awkward places.
    const QByteArray both = one + two;
    // Three bytes do not even complete the length, so the reader has to wait without failing.
    reader.append(both.left(3));
    EXPECT_EQ(reader.next(), std::nullopt);
    // Completes the first frame and brings the first three bytes of the second: with a frame of 30
    // bytes the reader would have received 33. Those three must be kept for the next append.
    reader.append(both.mid(3, one.size()));
    EXPECT_EQ(reader.next()->value("status").toInt(), 3);
    EXPECT_EQ(reader.next(), std::nullopt);
    reader.append(both.mid(3 + one.size()));
    EXPECT_EQ(reader.next()->value("seq").toInt(), 7);
    EXPECT_FALSE(reader.failed());

    host::tunnelwire::FrameReader oversized;
    QByteArray huge(4, '\0');
    // One byte over the limit, with no body behind it. The reader has to give up on the length
    // alone and not wait for the rest.
    qToBigEndian<quint32>(host::tunnelwire::kMaxFrameBytes + 1, huge.data());
    oversized.append(huge);
    EXPECT_EQ(oversized.next(), std::nullopt);
    EXPECT_TRUE(oversized.failed());

    host::tunnelwire::FrameReader notAnObject;
    QByteArray array(4, '\0');
    // The length is right and "[]" is valid JSON, but a frame must hold an object. next() gives
    // nothing both for an unfinished frame and for a bad one, so failed() has to tell them apart.
    qToBigEndian<quint32>(2, array.data());
    notAnObject.append(array + "[]");
    EXPECT_EQ(notAnObject.next(), std::nullopt);
    EXPECT_TRUE(notAnObject.failed());
}

TEST(TunnelExtensionDescriptor, NamesTheSocketRelativeToItsFolder) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Contents/PlugIns/PacketTunnel.appex");
    // The path is resolved against the folder of the descriptor file: from Contents/PlugIns,
    // "../run/tunnel.sock" leads to Contents/run/tunnel.sock. The folders do not exist yet, so
    // write() has to create them.
    ASSERT_TRUE((host::TunnelExtensionDescriptor{"../run/tunnel.sock"}.write(file)));
    const auto read = host::TunnelExtensionDescriptor::read(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->socketPath, QDir::cleanPath(dir.filePath("Contents/run/tunnel.sock")));
    EXPECT_EQ(host::TunnelExtensionDescriptor::bundledPath(dir.filePath("Contents/MacOS")), file);

    QFile broken(dir.filePath("broken.appex"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Valid JSON without a socket path, so the failure comes from the content and not from the
    // parser.
    broken.write("{}");
    broken.close();
    QString error;
    EXPECT_FALSE(host::TunnelExtensionDescriptor::read(broken.fileName(), &error));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace mirrow::test
