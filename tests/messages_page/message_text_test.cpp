// The plain form of message titles and previews, and the day a message shows.
#include <gtest/gtest.h>

#include "support/case_names.h"
#include "ui/messages/in_app_message_text.h"

namespace mirrow::test {
namespace {

// Feeds markup, dates and ids straight to the message text helpers and compares the strings they
// return, with no window or account store. Plain text runs from a table of cases. Dates and ids
// are built as small JSON objects, so that null and absent fields can be tried apart.
struct PlainCase {
    const char *name;
    const char *text;
    const char *plain;
};

class PlainMessageText : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainMessageText, OneLineWithoutTags) { EXPECT_EQ(app::plainMessageText(GetParam().text), GetParam().plain); }

INSTANTIATE_TEST_SUITE_P(
    Cases, PlainMessageText,
    ::testing::Values(PlainCase{"bold_word_two_spaces_word", "<b>Hello</b>  World", "Hello World"},
                      PlainCase{"paragraphs", "<p>One</p>\n<p>Two\tthree</p>", "One Two three"},
                      PlainCase{"plain_text_keeps_angle_brackets", "a <b> c\n\n d", "a <b> c d"},
                      PlainCase{"spaces_only", "   ", ""}),
    testsupport::ByName{});

QJsonObject dated(const char *utc) { return QJsonObject{{"id", 1}, {"date", QString::fromLatin1(utc)}}; }

TEST(MessageDate, LocalDayOfTheMessage)
{
    // Noon UTC can fall on 6 March in zones far to the east, so the expected day goes through
    // local time as well.
    const QDateTime at = QDateTime::fromString("2024-03-05T12:00:00.000Z", Qt::ISODateWithMs);
    EXPECT_EQ(app::messageDateText(dated("2024-03-05T12:00:00.000Z"), std::nullopt),
              at.toLocalTime().toString("yyyy-MM-dd"));
    // A null date and an absent one both give empty text.
    EXPECT_EQ(app::messageDateText(QJsonObject{{"id", 1}, {"date", QJsonValue()}}, std::nullopt), "");
    EXPECT_EQ(app::messageDateText(QJsonObject{{"id", 1}}, std::nullopt), "");
}

TEST(MessageDate, MessageOlderThanTheAccountShowsTheAccountsDay)
{
    const QDateTime created = QDateTime(QDate(2024, 6, 1), QTime(10, 0));
    EXPECT_EQ(app::messageDateText(dated("2024-03-05T12:00:00.000Z"), created), "2024-06-01");
    // The account is older than the message here, so its day must not replace the message's own.
    const QDateTime earlier = QDateTime(QDate(2023, 1, 1), QTime(10, 0));
    EXPECT_NE(app::messageDateText(dated("2024-03-05T12:00:00.000Z"), earlier), "2023-01-01");
}

TEST(MessageId, NumbersAsTextNullAsNone)
{
    EXPECT_EQ(app::messageIdText(QJsonObject{{"id", 12}}), "12");
    EXPECT_EQ(app::messageIdText(QJsonObject{{"id", "a7"}}), "a7");
    EXPECT_FALSE(app::messageIdText(QJsonObject{{"id", QJsonValue()}}));
    EXPECT_FALSE(app::messageIdText(QJsonObject{}));
}

}  // namespace
}  // namespace mirrow::test
