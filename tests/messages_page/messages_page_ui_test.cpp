// The in-app message pages with the real root view, router and account store, once per skin: the list's
// unread dots, the read marks written when a detail page closes, the empty list, the detail's link, and a list
// of ten thousand that builds only the cards near the view.
#include "nodes_page/page_fixture.h"

#include <QJsonDocument>
#include <QLabel>
#include <QScrollBar>

#include "api/messages/in_app_messages.h"
#include "api/session/user_model.h"
#include "core/identity/app_identity.h"
#include "support/fifo_trap.h"
#include "ui/messages/elided_text.h"
#include "ui/messages/in_app_message_detail.h"
#include "ui/messages/in_app_messages_page.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/html_content_view.h"
#include "ui/shell/widgets/pooled_rows_view.h"

namespace mirrow::test {
namespace {

// Drives the message list and its detail page through the real router, with an account signed in
// and messages placed in its store. A test starts the root, signs in, opens the list and then
// clicks cards by their index in it. Read marks are checked in two places: the dot on the card and
// the JSON kept in the preferences under the account's uid. Both change after the detail closes,
// so the tests wait for them instead of reading at once.
class MessagesPageTest : public PageFixture {
protected:
    // The session must be set before the messages are stored, because they are stored through the
    // same account object. The uid 1001 is the key under which read marks are looked up later, and
    // the init day of 1 June 2024 is the earliest day a card shows.
    void signInWith(QList<QJsonObject> messages, const QString &language = "en")
    {
        app::User user;
        user.data = QJsonObject{{"status", "ok"}};
        user.token = "tok-1";
        user.uid = "1001";
        user.name = "demo";
        user.type = "vip";
        user.endTime = QDateTime::currentDateTime().addDays(30);
        user.init = QDateTime(QDate(2024, 6, 1), QTime(9, 0));
        users()->setSession(user);
        app::storeInAppMessages(*users(), std::move(messages), language);
        settle();
    }

    // The id is a JSON value so that a test can pass a number or null. A route left out is stored
    // as null, which gives a detail page with nothing to open.
    static QJsonObject message(QJsonValue id, const QString &title, const QString &body, const char *date,
                               QJsonValue route = QJsonValue())
    {
        return QJsonObject{{"id", id}, {"title", title}, {"message", body}, {"date", QString::fromLatin1(date)},
                           {"route", route}};
    }

    // The order here is not the order on the page. By date, id 1 (2 July) gets card 0, the message
    // without an id (1 July) card 1, and id 2 (1 March) card 2.
    QList<QJsonObject> sample()
    {
        return {message(1, "<b>Maintenance</b>  tonight", "<p>Tokyo nodes restart at 02:00.</p>",
                        "2024-07-02T08:00:00.000Z", "nodes"),
                message(2, "Welcome", "Thanks for joining. Pick a region and connect.", "2024-03-01T08:00:00.000Z"),
                message(QJsonValue(), "No id", "This one has no id.", "2024-07-01T08:00:00.000Z")};
    }

    // A helper that returns a value can't use ASSERT, so a missing page is recorded as a failure
    // and null goes back to the caller.
    app::InAppMessagesPage *openList()
    {
        open("inAppMessage");
        app::InAppMessagesPage *page = waitFor<app::InAppMessagesPage>();
        EXPECT_NE(page, nullptr);
        return page;
    }

    // Gives null while the row has no card built, which is normal for rows far from the view.
    QWidget *card(app::InAppMessagesPage *page, int index)
    {
        return page->findChild<QWidget *>(QStringLiteral("inAppMessage_%1").arg(index));
    }
    // The card must exist already, so callers wait for it first. The state is read from the dot's
    // property, not from whether the dot is visible.
    bool dotShown(app::InAppMessagesPage *page, int index)
    {
        QWidget *dot = card(page, index)->findChild<QWidget *>("unreadDot");
        return dot && dot->property("unread").toBool();
    }
    // Reads what was really saved, not what the page holds in memory. The outer keys are uids and
    // the inner ones message ids; with nothing saved the result is an empty object.
    QJsonObject storedMarks()
    {
        const QString text = preferences->prefsGetString(app::kReadInAppMetaKey).value_or("{}");
        return QJsonDocument::fromJson(text.toUtf8()).object();
    }
    // Pops the top page as a return from the detail does, which is the step that makes the list
    // mark the message read.
    void back()
    {
        root->router()->pop();
        settle();
    }
};

TEST_P(MessagesPageTest, ClosingADetailMarksItsMessageRead)
{
    startRoot();
    signInWith(sample());
    app::InAppMessagesPage *page = openList();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(spinUntil([&] { return card(page, 2) != nullptr; }));
    // Newest first: the maintenance notice, the message without an id, the welcome.
    EXPECT_TRUE(dotShown(page, 0));
    // A message without an id has nothing to file a mark under, so it shows no dot and is left out
    // of the unread ids.
    EXPECT_FALSE(dotShown(page, 1));
    EXPECT_TRUE(dotShown(page, 2));
    EXPECT_EQ(page->unreadIds(), (QStringList{"1", "2"}));
    auto *title = card(page, 0)->findChild<app::ElidedText *>("messageTitle");
    EXPECT_EQ(title->text(), "Maintenance tonight");
    EXPECT_EQ(title->font().weight(), QFont::Bold);
    // Dated before the account was made: the account's day.
    EXPECT_EQ(card(page, 2)->findChild<QLabel *>("messageDate")->text(), "2024-06-01");
    screenshot("in_app_messages");

    click(card(page, 2));
    app::InAppMessageDetail *detail = waitFor<app::InAppMessageDetail>();
    ASSERT_NE(detail, nullptr);
    // Not yet read while its page is open.
    EXPECT_TRUE(dotShown(page, 2));
    EXPECT_FALSE(storedMarks().contains("1001"));
    back();
    ASSERT_TRUE(spinUntil([&] { return !dotShown(page, 2); }));
    EXPECT_EQ(page->unreadIds(), (QStringList{"1"}));
    ASSERT_TRUE(spinUntil([&] { return storedMarks().value("1001").toObject().contains("2"); }));
    // The account's count differs from the page's list: three messages less the one read leave
    // two, while the page names only id 1 as unread.
    EXPECT_EQ(users()->unreadInAppCount(), 2);
}

TEST_P(MessagesPageTest, AlreadyReadMessageShowsNoDotAndIsNotWrittenAgain)
{
    startRoot();
    signInWith(sample());
    // The mark is saved before the list opens, so the list has to pick it up while building its
    // cards.
    runTask(app::saveInAppMessageReadState(*users(), {{"2", QJsonObject{{"seen", true}}}}));
    app::InAppMessagesPage *page = openList();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(spinUntil([&] { return card(page, 2) != nullptr; }));
    EXPECT_FALSE(dotShown(page, 2));
    EXPECT_EQ(card(page, 2)->findChild<app::ElidedText *>("messageTitle")->font().weight(), QFont::DemiBold);
    const QJsonObject before = storedMarks();
    click(card(page, 2));
    ASSERT_NE(waitFor<app::InAppMessageDetail>(), nullptr);
    back();
    // A write that must not happen gives no signal to wait for, so the test allows a fixed time
    // before comparing the whole stored object.
    QTest::qWait(100);
    EXPECT_EQ(storedMarks(), before);
}

TEST_P(MessagesPageTest, LeavingTheListWhileADetailIsOpenWritesNoMark)
{
    startRoot();
    signInWith(sample());
    app::InAppMessagesPage *page = openList();
    ASSERT_TRUE(spinUntil([&] { return card(page, 2) != nullptr; }));
    click(card(page, 2));
    ASSERT_NE(waitFor<app::InAppMessageDetail>(), nullptr);
    // The page is destroyed during the test; this pointer turns null then, where the plain one
    // would dangle.
    QPointer<app::InAppMessagesPage> list(page);
    app::OpenRouteOptions home;
    // Resetting the stack takes the list away together with the open detail, unlike a pop, which
    // would return to the list and mark the message.
    home.resetStack = true;
    app::openRoute("home", app::rootNavigatorKey().currentContext(), home);
    settle();
    ASSERT_TRUE(spinUntil([&] {
        // Objects given to deleteLater go only when this event is delivered, so the loop delivers
        // it by hand until the list is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !list;
    }));
    QTest::qWait(100);
    EXPECT_FALSE(storedMarks().contains("1001"));
}

TEST_P(MessagesPageTest, DetailWithARouteOpensItOnATap)
{
    startRoot();
    signInWith(sample());
    app::InAppMessagesPage *page = openList();
    ASSERT_TRUE(spinUntil([&] { return card(page, 0) != nullptr; }));
    click(card(page, 0));
    app::InAppMessageDetail *detail = waitFor<app::InAppMessageDetail>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->route(), "nodes");
    QWidget *more = waitFor<QWidget>("inAppMessageMore");
    ASSERT_NE(more, nullptr);
    screenshot("in_app_message_detail");
    // The tap lands on the message text, not on the row that offers more, so the text has to
    // follow the route as well.
    click(detail->findChild<QWidget *>("inAppMessageText"));
    EXPECT_TRUE(spinUntil([&] { return root->router()->currentState().name == "nodes"; }));
}

TEST_P(MessagesPageTest, AMessagesPicturesFromLocalFilesAreNeverRead)
{
    // The trap counts how often its file is opened, so even a read that shows nothing on screen
    // would be noticed.
    FifoTrap trap;
    ASSERT_TRUE(trap.made());
    // The same file is named as a file URL, as a bare path, and as a bare path with a fixed size,
    // since a picture of known size could take another way through layout.
    const QString pictures = QStringLiteral("<img src=\"%1\"><img src=\"%2\"><img src=\"%2\" width=40 height=40>")
                                 .arg(trap.fileUrl(), trap.path());
    startRoot();
    // The pictures stand in both title and body because the detail shows them in two separate
    // views.
    signInWith({message(7, "<b>Offer</b>" + pictures, "<p>Read the terms</p>" + pictures, "2024-07-02T08:00:00.000Z")});
    app::InAppMessagesPage *page = openList();
    ASSERT_TRUE(spinUntil([&] { return card(page, 0) != nullptr; }));
    click(card(page, 0));
    app::InAppMessageDetail *detail = waitFor<app::InAppMessageDetail>();
    ASSERT_NE(detail, nullptr);
    screenshot("in_app_message_local_pictures");
    auto *title = detail->findChild<app::HtmlContentView *>("inAppMessageTitle");
    auto *body = detail->findChild<app::HtmlContentView *>("inAppMessageText");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(body, nullptr);
    // Only the start is compared, as the pictures may leave characters of their own after the
    // words.
    EXPECT_TRUE(title->toPlainText().startsWith("Offer"));
    EXPECT_TRUE(body->toPlainText().startsWith("Read the terms"));
    EXPECT_EQ(trap.opened(), 0) << "a picture of the message opened a local file";
}

TEST_P(MessagesPageTest, DetailWithoutARouteHasNoMoreRowAndTapsDoNothing)
{
    startRoot();
    signInWith(sample());
    app::InAppMessagesPage *page = openList();
    ASSERT_TRUE(spinUntil([&] { return card(page, 2) != nullptr; }));
    click(card(page, 2));
    app::InAppMessageDetail *detail = waitFor<app::InAppMessageDetail>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->findChild<QWidget *>("inAppMessageMore"), nullptr);
    click(detail->findChild<QWidget *>("inAppMessageText"));
    // The same object must still be the detail page, so the tap neither closed it nor opened
    // another.
    EXPECT_EQ(waitFor<app::InAppMessageDetail>(), detail);
}

TEST_P(MessagesPageTest, MessagesOnlyInAnotherLanguageShowTheEmptyText)
{
    startRoot();
    // The messages are stored under a language other than the one the page shows, so the account
    // has messages and the list is still empty.
    signInWith(sample(), "zh_hans");
    app::InAppMessagesPage *page = openList();
    ASSERT_NE(page, nullptr);
    auto *empty = waitFor<QLabel>("inAppMessagesEmpty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), app::translate("in_app_message_no_msg_label"));
    screenshot("in_app_messages_empty");
}

TEST_P(MessagesPageTest, TenThousandMessagesBuildOnlyTheCardsNearTheView)
{
    constexpr int kMessages = 10'000;
    QList<QJsonObject> many;
    const QDateTime newest(QDate(2024, 7, 2), QTime(8, 0), Qt::UTC);
    // Each message is a minute older than the one before, so sorting newest first keeps this
    // order: row i holds id i + 1, and row 9999 is Message 10000. The oldest falls on 25 June,
    // still after the account's first day.
    for (int i = 0; i < kMessages; ++i)
        many.append(message(i + 1, QStringLiteral("Message %1").arg(i + 1), QStringLiteral("Body of message %1").arg(i + 1),
                            newest.addSecs(-60 * i).toString(Qt::ISODateWithMs).toLatin1().constData()));
    startRoot();
    signInWith(many);
    app::InAppMessagesPage *page = openList();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(spinUntil([&] { return card(page, 0) != nullptr; }));
    app::PooledRowsView *list = page->list();
    const auto titleOf = [&](int index) { return card(page, index)->findChild<app::ElidedText *>("messageTitle")->text(); };
    EXPECT_EQ(titleOf(0), "Message 1");
    EXPECT_TRUE(dotShown(page, 0));
    EXPECT_TRUE(card(page, 0)->isVisible());
    // The view and a screen on either side: the cards three screens hold, whatever the list's length.
    const auto nearTheView = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Whole-number division drops a part row, and the 3 added leave room for rows cut at the
        // edges. With a view of 600 and rows of 80 this gives 1800 / 80 = 22, plus 3, so 25 cards.
        return 3 * list->viewport()->height() / list->rowHeight() + 3;
    };
    // Cards are counted by their titles, one to a card; the cast matches the type of the limit it
    // is compared with.
    const auto cardsBuilt = [&] {
        return qsizetype(page->findChildren<app::ElidedText *>("messageTitle").size());
    };
    EXPECT_LE(cardsBuilt(), nearTheView());
    // Catches objects made per message that are not cards. With 25 cards near the view the limit
    // is 1000 objects, which ten thousand messages would pass at once.
    EXPECT_LT(page->findChildren<QObject *>().size(), 40 * nearTheView()) << "no object per message";
    screenshot("in_app_messages_ten_thousand");

    // Jumps to the end in one step, so the rows between are never scrolled through.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    settle();
    ASSERT_NE(card(page, kMessages - 1), nullptr);
    EXPECT_TRUE(card(page, kMessages - 1)->isVisible());
    EXPECT_TRUE(list->viewport()->rect().contains(list->rowRect(kMessages - 1)));
    EXPECT_EQ(titleOf(kMessages - 1), QStringLiteral("Message %1").arg(kMessages));
    // Dropped cards can still be found as children until their deferred deletion is delivered, so
    // that comes before the look-up of card 0.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(card(page, 0), nullptr) << "the first cards went once far from the view";
    EXPECT_LE(cardsBuilt(), nearTheView());
    screenshot("in_app_messages_ten_thousand_end");

    click(card(page, kMessages - 1));
    app::InAppMessageDetail *detail = waitFor<app::InAppMessageDetail>();
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->findChild<app::HtmlContentView *>("inAppMessageTitle")->toPlainText().startsWith(
        QStringLiteral("Message %1").arg(kMessages)));
    back();
    // The card is tested first because it may be missing for a moment, and dotShown needs one.
    ASSERT_TRUE(spinUntil([&] { return card(page, kMessages - 1) && !dotShown(page, kMessages - 1); }));
    ASSERT_TRUE(spinUntil([&] { return storedMarks().value("1001").toObject().contains(QString::number(kMessages)); }));
    // A card built again after scrolling away and back keeps the read mark.
    list->scrollToRow(0);
    settle();
    list->scrollToRow(kMessages - 1);
    settle();
    EXPECT_FALSE(dotShown(page, kMessages - 1));
    // The neighbour stays unread, which shows that the mark follows the message and not a card
    // used for several rows.
    EXPECT_TRUE(dotShown(page, kMessages - 2));
}

// A card's texts measure themselves once per font: after a new font (a style sheet's, the user's text size)
// each height they give is the one a text made in that font gives, at every width asked before and after.
TEST(ElidedTextHeights, FollowTheirFont)
{
    const QString text = QStringLiteral("Nodes in region 12 restart tonight at 02:00; connections move to the "
                                        "nearest region for about ten minutes.");
    const int widths[] = {120, 240, 360};
    app::ElidedText shown(text, 2);
    // The sizes grow and then shrink from 26 to 13, so a height kept from a larger font would show
    // as well as one kept from a smaller.
    for (const int pixelSize : {12, 18, 26, 13}) {
        SCOPED_TRACE(pixelSize);
        // Asking for the heights in the old font fills whatever the text remembers; without this a
        // stale value could not appear after the change.
        for (const int width : widths)
            shown.heightForWidth(width);
        shown.sizeHint();
        QFont font = shown.font();
        font.setPixelSize(pixelSize);
        shown.setFont(font);
        // The reference is made anew for each size and is measured only after its font is set.
        app::ElidedText fresh(text, 2);
        fresh.setFont(font);
        EXPECT_EQ(shown.sizeHint(), fresh.sizeHint());
        EXPECT_EQ(shown.minimumSizeHint(), fresh.minimumSizeHint());
        for (const int width : widths)
            EXPECT_EQ(shown.heightForWidth(width), fresh.heightForWidth(width)) << width;
    }
}

INSTANTIATE_TEST_SUITE_P(Skins, MessagesPageTest, ::testing::ValuesIn(kSkinRuns), skinRunName);

}  // namespace
}  // namespace mirrow::test
