// The fastest answering test URL kept per node, which the next verification tries first.
#include <gtest/gtest.h>

#include "support/case_names.h"
#include "vpn/verify/probe_records.h"

namespace mirrow::test {
namespace {

using app::ProbeRecords;

// Checks the record kept for a node: remember seeds one, keepFastest weighs new results against
// it, of reads it back and budgetMs turns it into a time limit. The duration is a QVariant so that
// rows can hold a fraction or a text as well as a whole number.
QVariantMap record(const char *host, const QVariant &duration)
{
    return QVariantMap{{"host", QString::fromLatin1(host)}, {"duration", duration}};
}

struct FastestCase {
    const char *name;
    std::optional<QVariantMap> kept;
    QList<QVariantMap> results;
    std::optional<QString> keptHost;  // none: nothing kept afterwards
};

class ProbeRecordsKeepFastest : public ::testing::TestWithParam<FastestCase> {};

TEST_P(ProbeRecordsKeepFastest, KeepsTheFastestWholeAnswer)
{
    ProbeRecords records;
    // Without a seeded record the row's results compete only with each other.
    if (GetParam().kept)
        records.remember("1.2.3.4|hive|443", *GetParam().kept);
    records.keepFastest("1.2.3.4|hive|443", GetParam().results);
    const std::optional<QVariantMap> after = records.of("1.2.3.4|hive|443");
    // Once both sides agree on presence, keptHost can be dereferenced below whenever a record was
    // found.
    ASSERT_EQ(after.has_value(), GetParam().keptHost.has_value());
    if (after) {
        EXPECT_EQ(after->value("host").toString(), *GetParam().keptHost);
    }
    EXPECT_FALSE(records.of("5.6.7.8|hive|443")) << "another node keeps nothing";
}

// Only a strictly shorter duration replaces the kept one: 299 beats 300, while 300 against 300
// leaves host a.
INSTANTIATE_TEST_SUITE_P(
    Table, ProbeRecordsKeepFastest,
    ::testing::Values(
        FastestCase{"nothing_answered", std::nullopt, {QVariantMap()}, std::nullopt},
        FastestCase{"first_answer_is_kept", std::nullopt, {record("a", 300), record("b", 100)}, QString("b")},
        FastestCase{"faster_replaces_the_kept", record("a", 300), {record("b", 299)}, QString("b")},
        FastestCase{"as_slow_keeps_the_kept", record("a", 300), {record("b", 300)}, QString("a")},
        FastestCase{"fractions_and_text_are_skipped", record("a", 300), {record("b", 1.5), record("c", "x")},
                    QString("a")},
        FastestCase{"digits_count_as_a_duration", record("a", 300), {record("b", "120")}, QString("b")}),
    testsupport::ByName{});

TEST(ProbeRecords, TheQuickBudgetIsTheDurationAndTheMargin)
{
    EXPECT_EQ(ProbeRecords::budgetMs(record("a", 250)), 250 + ProbeRecords::kMarginMs);
    // A duration that is not a number is replaced by the default budget, and the margin is still
    // added.
    EXPECT_EQ(ProbeRecords::budgetMs(record("a", "slow")), ProbeRecords::kDefaultBudgetMs + ProbeRecords::kMarginMs);
}

}  // namespace
}  // namespace mirrow::test
