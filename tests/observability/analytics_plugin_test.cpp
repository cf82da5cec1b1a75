/*
 * Checks the file-backed analytics client, the log crash reporter and the functions that register
 * them. Client calls are coroutines run to their end by finish, and the tests then read the file
 * back through readLines to see what was written, one JSON object per line. The crash reporter is
 * observed through a writer callback instead. The registration test works on the process-wide
 * platform registry, so it empties it before and after.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "platform/analytics.h"
#include "platform/platform_registry.h"
#include "plugins/plugins.h"
#include "../support/run_task.h"

using namespace mirrow;

namespace {

// Exceptions thrown inside the task come out of this call, which the EXPECT_THROW checks below
// depend on.
void finish(QCoro::Task<> task) { test::runTask(std::move(task)); }

// A file that cannot be opened gives an empty list, the same as one without events. The empty
// piece after the last newline is skipped, while a line that is not valid JSON still counts, as an
// empty object.
QList<QJsonObject> readLines(const QString &path)
{
    QFile file(path);
    QList<QJsonObject> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    return lines;
}

TEST(EventFileAnalytics, RecordsEachCallAsOneJsonLine)
{
    QTemporaryDir dir;
    // The "data" folder does not exist in the fresh temporary directory, so the client has to
    // create it.
    const QString path = dir.filePath("data/analytics_events.jsonl");
    auto client = host::makeEventFileAnalytics(path);
    // Defaults and user id come before the event because the event's line is expected to carry
    // both.
    finish(client->setDefaultEventParameters({{"lang_code", "en"}, {"app", "vesk"}}));
    finish(client->setUserId(QString("u7")));
    finish(client->setUserProperty("type", std::nullopt));
    finish(client->logEvent("connection_click", {{"type", "on"}, {"app", "override"}}));
    finish(client->logScreenView("home"));
    finish(client->logBeginCheckout(9.5, "USD", {QVariantMap{{"item_id", "p1"}}}, std::nullopt));

    const auto lines = readLines(path);
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0].value("type").toString(), "default_parameters");
    EXPECT_EQ(lines[1].value("value").toString(), "u7");
    // Needs a null actually written to the line: a missing key would read as undefined, for which
    // isNull() is false.
    EXPECT_TRUE(lines[2].value("value").isNull());
    const QJsonObject event = lines[3];
    EXPECT_EQ(event.value("type").toString(), "event");
    EXPECT_EQ(event.value("name").toString(), "connection_click");
    EXPECT_EQ(event.value("user_id").toString(), "u7");
    const QJsonObject params = event.value("parameters").toObject();
    EXPECT_EQ(params.value("type").toString(), "on");
    EXPECT_EQ(params.value("lang_code").toString(), "en") << "defaults go with every event";
    EXPECT_EQ(params.value("app").toString(), "override") << "the event's own value wins";
    EXPECT_FALSE(event.value("at").toString().isEmpty());
    EXPECT_EQ(lines[4].value("name").toString(), "screen_view");
    EXPECT_EQ(lines[4].value("parameters").toObject().value("screen_name").toString(), "home");
    EXPECT_EQ(lines[5].value("parameters").toObject().value("currency").toString(), "USD");
}

TEST(EventFileAnalytics, RefusesReservedAndMalformedNames)
{
    QTemporaryDir dir;
    auto client = host::makeEventFileAnalytics(dir.filePath("events.jsonl"));
    // One name per rule: a reserved name, two reserved prefixes, a leading digit, an empty name, a
    // space, and a name of 44 characters.
    for (const char *name : {"session_start", "firebase_x", "ga_y", "1abc", "", "has space",
                             "a_name_that_is_much_longer_than_forty_chars_"})
        EXPECT_THROW(finish(client->logEvent(name, {})), std::exception) << name;
    EXPECT_NO_THROW(finish(client->logEvent("lang_code_switch", {})));
    // Only the accepted name left a line, so a refused event must fail before anything is written.
    EXPECT_EQ(readLines(dir.filePath("events.jsonl")).size(), 1);
}

TEST(EventFileAnalytics, FailsWhenTheFileCannotBeWritten)
{
    auto client = host::makeEventFileAnalytics(QString());
    // The write error has to reach whoever awaits the task, not be swallowed.
    EXPECT_THROW(finish(client->logEvent("connection_on", {})), std::exception);
}

TEST(CrashReporting, ReportsMadeBeforeTheLogExistsAreHandedOverInOrder)
{
    auto reporter = host::makeLogCrashReporter();
    reporter->recordError("early", false);
    reporter->recordError("worse", true);
    QStringList written;
    // Setting the writer hands over the two stored reports at once, oldest first; "late" then goes
    // straight through. The fatal flag only picks the prefix.
    reporter->setWriter([&](const QString &text) { written.append(text); });
    reporter->recordError("late", false);
    EXPECT_EQ(written, (QStringList{"Error: early", "Fatal error: worse", "Error: late"}));
}

TEST(Registration, TheThreeKindsRegisterTheirImplementations)
{
    // Starting from an empty registry means whatever is found below was put there by these three
    // calls.
    platform::registry().clear();
    host::registerAnalytics(nullptr);
    host::registerAnalyticsCore(nullptr);
    host::registerCrashReporting(nullptr);
    EXPECT_NE(platform::registry().find<platform::AnalyticsClient>(), nullptr);
    auto core = platform::registry().find<platform::AnalyticsCore>();
    ASSERT_NE(core, nullptr);
    EXPECT_NO_THROW(finish(core->initialize({"key", "1:0:ios:0", "0", "quen-lark", "bucket", "com.quenlark.macos"})));
    // Empty options are refused, so a missing configuration shows up at initialization.
    EXPECT_THROW(finish(core->initialize({})), std::exception);
    EXPECT_NE(platform::registry().find<platform::CrashReporter>(), nullptr);
    platform::registry().clear();
}

}  // namespace
