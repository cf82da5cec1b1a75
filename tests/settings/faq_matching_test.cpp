// Which FAQ questions the page opens for its route's "title" and "contain".
#include <gtest/gtest.h>

#include "support/case_names.h"
#include "ui/help/faq_page.h"

namespace mirrow::test {
namespace {

struct MatchRow {
    const char *name;
    // None stands for a route without a title, which matches no question, even with contain set.
    std::optional<QString> title;
    bool contain;
    // The questions left open, by title.
    QStringList open;
};

const MatchRow kMatches[] = {
    {"equalInAnyCase", QString("HOW DO I PAY?"), false, {"How do I pay?"}},
    {"partWithoutContainOpensNone", QString("how do i"), false, {}},
    {"partWithContainOpensEvery", QString("how do i"), true, {"How do I connect?", "How do I pay?"}},
    {"noTitleClearsEveryFlag", std::nullopt, true, {}},
};

class FaqMatching : public ::testing::TestWithParam<MatchRow> {};

TEST_P(FaqMatching, OpensTheAskedQuestionsAndClosesTheRest)
{
    const MatchRow &row = GetParam();
    const QVariantMap faq{
        {"Basics", QVariantList{QVariantMap{{"title", "How do I connect?"}, {"expanded", true}},
                                QVariantMap{{"title", "Which node is fastest?"}, {"expanded", true}}}},
        {"Plans", QVariantList{QVariantMap{{"title", "How do I pay?"}}}},
    };
    app::FaqPageArgs args;
    args.title = row.title;
    args.contain = row.contain;
    QStringList open;
    const QVariantMap matched = app::withFaqMatches(faq, args);
    // QVariantMap runs in key order, so "Basics" comes before "Plans", and the expected titles
    // must be listed in that order. A question without the "expanded" key counts as closed.
    for (const QVariant &items : matched)
        for (const QVariant &item : items.toList())
            if (item.toMap().value("expanded").toBool())
                open.append(item.toMap().value("title").toString());
    EXPECT_EQ(open, row.open);
}

INSTANTIATE_TEST_SUITE_P(Titles, FaqMatching, ::testing::ValuesIn(kMatches), testsupport::ByName{});

// The flag may come as a boolean or as text, and "ON" shows that words other than "true" count.
// Without the key it is false, and a missing title stays none.
TEST(FaqPageArgs, ContainIsAFlagInAnyCase)
{
    EXPECT_TRUE(app::FaqPageArgs::fromRouteParameters({{"title", "x"}, {"contain", "ON"}}).contain);
    EXPECT_TRUE(app::FaqPageArgs::fromRouteParameters({{"contain", true}}).contain);
    EXPECT_FALSE(app::FaqPageArgs::fromRouteParameters({{"title", "x"}}).contain);
    EXPECT_FALSE(app::FaqPageArgs::fromRouteParameters({}).title);
}

}  // namespace
}  // namespace mirrow::test
