// Bookmarks: loading from the stored list or the configured defaults, one shared list that every section
// shows, logos that land only on the entry they were asked for, the logo time-out, the five-tile limit and
// the add popup; with screenshots of edit mode and the popup in both skins.
#include "kit_fixture.h"

#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "async/async_result.h"
#include "ui/shell/dialogs/confirm_dialog.h"
#include "ui/shell/widgets/small_views.h"
#include "ui/web/bookmarks_model.h"
#include "ui/web/bookmarks_section.h"

namespace mirrow::test {
namespace {

using app::BookmarksModel;
using app::BookmarksSection;
using namespace std::chrono_literals;

// Builds one entry in the form the stored list uses, a JSON object written as compact text. With
// the default logo the key is still there but empty, which the model treats as a logo to be
// fetched; a test that wants no fetching passes kLogo.
QString entry(const char *title, const char *link, const char *logo = "")
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"title", title}, {"link", link}, {"logo", logo}}).toJson(QJsonDocument::Compact));
}

// A 1 x 1 picture as base64, a logo that decodes.
const char *kLogo = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

// The outside world of the bookmarks as the test sees it: the stored list, the defaults, the logo answers it
// gives by hand and what was opened and logged.
struct BookmarkWorld {
    // No value means that nothing was ever stored, and then the model turns to the defaults. An
    // empty list is a stored value like any other and stays empty.
    std::optional<QStringList> stored;
    std::optional<QString> defaults;
    // One element per call of save, oldest first, so a test can check both that nothing was saved
    // and what the last save held.
    QList<QStringList> saves;
    // Logo answers by link. An answer stays pending until the test resolves it through this hash,
    // which lets a test choose the order in which answers arrive.
    QHash<QString, AsyncResult<QString>> logos;
    QStringList asked;
    QStringList opened;
    QList<QVariantMap> taps;

    // Wires the model to this object. The callbacks capture this, so the world has to outlive the
    // model; the tests declare it first, and locals are destroyed in reverse order.
    app::BookmarkStore store(std::chrono::milliseconds limit = 3000ms)
    {
        app::BookmarkStore s;
        s.read = [this] { return stored; };
        // A save also replaces the stored list, so a later read returns what was last saved and
        // not what the test began with.
        s.save = [this](const QStringList &list) {
            saves.append(list);
            stored = list;
        };
        s.defaults = [this] { return defaults; };
        // The link is taken by value because the coroutine suspends and a reference could dangle
        // by the time it goes on. It runs at once up to the first wait, so the link is already in
        // asked when the call returns.
        s.fetchLogo = [this](QString link) -> QCoro::Task<QString> {
            asked.append(link);
            if (!logos.contains(link))
                logos.insert(link, AsyncResult<QString>());
            // The pending answer is copied out before the wait, so no reference into the hash is
            // held while another fetch may insert a link and move its elements.
            AsyncResult<QString> pending = logos.value(link);
            co_return co_await pending;
        };
        s.logoLimit = limit;
        s.logEvent = [this](const QString &, const QVariantMap &params) { taps.append(params); };
        s.openAddress = [this](const QString &link) { opened.append(link); };
        return s;
    }
};

// An entry without a title gives an empty string and is not left out, so positions in the result
// match the model's indexes.
QStringList titlesOf(const BookmarksModel &model)
{
    QStringList titles;
    for (const QJsonObject &b : model.bookmarks())
        titles.append(b.value(QStringLiteral("title")).toString());
    return titles;
}

// Each case gets its own world and model, loads, and compares the titles and the number of logo
// requests. The difference that matters most is between no stored list, which uses the defaults,
// and an empty one, which does not.
TEST(BookmarksModelTest, TheListComesFromTheStoredListElseTheDefaults)
{
    const QString sevenDefaults = QStringLiteral(
        R"([{"title":"One","link":"one.example"},{"title":"Two","link":"two.example","logo":"%1"},{"link":"three.example"},)"
        R"({"title":"Four"},{"title":"Five","link":"five.example"},{"title":"Six","link":"six.example"},{"title":"Seven","link":"seven.example"}])")
                                      .arg(QLatin1String(kLogo));
    struct Case {
        const char *name;
        std::optional<QStringList> stored;
        std::optional<QString> defaults;
        QStringList titles;
        int logosAsked;
    };
    // In the seven defaults only "Two" brings a logo, so six are asked for, and that includes
    // "Four", which has no link at all. In the stored list "{broken" does not parse and "[1,2]"
    // parses but is no object; of the two entries left, only "News" lacks a logo.
    const Case cases[] = {
        {"a stored list, its undecodable entries skipped",
         QStringList{entry("Docs", "docs.example", kLogo), QStringLiteral("{broken"), QStringLiteral("[1,2]"), entry("News", "news.example")},
         sevenDefaults, {"Docs", "News"}, 1},
        {"never stored: all seven defaults, missing values empty", std::nullopt, sevenDefaults,
         {"One", "Two", "", "Four", "Five", "Six", "Seven"}, 6},
        {"never stored, broken defaults", std::nullopt, QStringLiteral("[{\"title\":"), {}, 0},
        {"never stored, defaults not a list", std::nullopt, QStringLiteral("{\"title\":\"x\"}"), {}, 0},
        {"never stored, no defaults", std::nullopt, std::nullopt, {}, 0},
        {"a stored empty list stays empty", QStringList{}, sevenDefaults, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BookmarkWorld world;
        world.stored = c.stored;
        world.defaults = c.defaults;
        BookmarksModel model(world.store());
        model.ensureLoaded();
        // The second call must do nothing: loading again would ask for the same logos twice and
        // raise the count checked below.
        model.ensureLoaded();
        EXPECT_EQ(titlesOf(model), c.titles);
        EXPECT_EQ(world.asked.size(), c.logosAsked) << "each missing logo asked for once";
        EXPECT_TRUE(world.saves.isEmpty()) << "loading stores nothing";
    }
}

// Requests go out for A at 0, B at 1 and C at 2, and then the removal shifts the list under them.
// An answer counts only if its index still holds the link it was asked for, so all three are
// dropped here: index 0 now holds B, index 1 holds C, and index 2 is past the end.
TEST(BookmarksModelTest, ALateLogoLandsOnlyOnTheEntryItWasAskedFor)
{
    BookmarkWorld world;
    world.stored = QStringList{entry("A", "a.example"), entry("B", "b.example"), entry("C", "c.example")};
    BookmarksModel model(world.store());
    model.ensureLoaded();
    ASSERT_TRUE(model.isLoading(0) && model.isLoading(1));
    model.remove(0);  // "B" is now at 0, "C" at 1
    world.logos[QStringLiteral("a.example")].resolve(QString::fromLatin1(kLogo));
    world.logos[QStringLiteral("c.example")].resolve(QString::fromLatin1(kLogo));
    // Gives anything the two answers queued in the event loop its turn; without this the checks
    // could pass just because nothing had run yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(titlesOf(model), QStringList({"B", "C"}));
    EXPECT_TRUE(model.bookmarks().at(0).value(QStringLiteral("logo")).toString().isEmpty()) << "A's logo is not B's";
    EXPECT_TRUE(model.bookmarks().at(1).value(QStringLiteral("logo")).toString().isEmpty()) << "C's answer came for index 2";
    world.logos[QStringLiteral("b.example")].resolve(QString::fromLatin1(kLogo));
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.bookmarks().at(0).value(QStringLiteral("logo")).toString().isEmpty()) << "B's answer came for index 1";
    ASSERT_FALSE(world.saves.isEmpty());
    // The removal is what was saved, with B and C left. The dropped answers must not bring A back
    // into the stored list.
    EXPECT_EQ(world.saves.last().size(), 2);
}

TEST(BookmarksModelTest, ALogoThatTakesTooLongOnlyClearsTheSpinner)
{
    BookmarkWorld world;
    world.stored = QStringList{entry("Slow", "slow.example")};
    // A limit of 50 ms in place of the usual 3000 keeps the test short. The logo's answer is held
    // back, so only the limit can end the loading state.
    BookmarksModel model(world.store(50ms));
    model.ensureLoaded();
    EXPECT_TRUE(model.isLoading(0));
    // Runs the event loop until the spinner clears and returns at once when it does; the 2000 ms
    // are only the bound for a failure.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(0); }, 2000));
    EXPECT_TRUE(world.saves.isEmpty()) << "a time-out changes and stores nothing";
    // A late answer after the time-out is dropped.
    world.logos[QStringLiteral("slow.example")].resolve(QString::fromLatin1(kLogo));
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.bookmarks().at(0).value(QStringLiteral("logo")).toString().isEmpty());
}

class BookmarksSectionTest : public ::testing::TestWithParam<SkinCase> {
protected:
    // The add tile has the same class as the bookmark tiles, so they are told apart by object
    // name. Tests call this again after every change and keep no tile pointers, since a change may
    // replace the tiles.
    QList<app::BookmarkTile *> tiles(QWidget *section) const
    {
        QList<app::BookmarkTile *> out;
        for (auto *tile : section->findChildren<app::BookmarkTile *>())
            if (tile->objectName() == QLatin1String("bookmarkTile"))
                out.append(tile);
        return out;
    }
    // Null while the section has no add tile, which is how the tests check the limit of five.
    app::BookmarkTile *addTile(QWidget *section) const { return section->findChild<app::BookmarkTile *>(QStringLiteral("bookmarkAddTile")); }
};

// Starts with four bookmarks, one below the limit, so a single add removes the add tile and a
// single deletion brings it back. All four carry a logo, so none of them needs a fetch.
TEST_P(BookmarksSectionTest, TwoSectionsShowOneListAndEveryChangeIsStored)
{
    BookmarkWorld world;
    world.stored = QStringList{entry("Docs", "docs.example", kLogo), entry("News", "news.example", kLogo),
                               entry("Mail", "mail.example", kLogo), entry("Maps", "maps.example", kLogo)};
    BookmarksModel model(world.store());
    // The window is declared after the model, so its sections are destroyed first and do not
    // outlive the model they point to.
    KitWindow window(QString::fromLatin1(GetParam().appId), [&] {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        auto *first = new BookmarksSection(&model);
        // Both sections would otherwise answer to the same default name, bookmarksSection, and
        // could not be looked up separately.
        first->setObjectName(QStringLiteral("first"));
        auto *second = new BookmarksSection(&model);
        second->setObjectName(QStringLiteral("second"));
        layout->addWidget(first);
        layout->addWidget(second);
        layout->addStretch(1);
        return page;
    });
    auto *first = window.find<BookmarksSection>(QStringLiteral("first"));
    auto *second = window.find<BookmarksSection>(QStringLiteral("second"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(tiles(first).size(), 4);
    ASSERT_NE(addTile(first), nullptr);

    // A tap opens the bookmark and logs it.
    QTest::mouseClick(tiles(first).at(1), Qt::LeftButton);
    EXPECT_EQ(world.opened, QStringList({"news.example"}));
    ASSERT_EQ(world.taps.size(), 1);
    EXPECT_EQ(world.taps.first().value(QStringLiteral("title")).toString(), QStringLiteral("News"));

    // Five: the add tile goes, in both sections.
    model.add(QString(), QStringLiteral("wiki.example"));
    window.settle();
    EXPECT_EQ(tiles(second).size(), 5);
    EXPECT_EQ(addTile(first), nullptr);
    EXPECT_EQ(addTile(second), nullptr);
    EXPECT_EQ(model.bookmarks().last().value(QStringLiteral("title")).toString(), QStringLiteral("wiki.example"))
        << "an empty name takes the address";
    ASSERT_FALSE(world.saves.isEmpty());
    EXPECT_EQ(world.saves.last().size(), 5);

    // Edit mode in one section: taps delete through the badge and open nothing.
    second->setEditing(true);
    window.settle();
    // Forgets the address opened by the earlier tap, so the check below sees only what a tap in
    // edit mode does.
    world.opened.clear();
    QTest::mouseClick(tiles(second).at(0), Qt::LeftButton);
    EXPECT_TRUE(world.opened.isEmpty());
    saveScreenshot(window.host.get(), QStringLiteral("bookmarks-edit-mode"), QString::fromLatin1(GetParam().skinName));
    auto badges = second->findChildren<QPushButton *>(QStringLiteral("bookmarkDeleteBadge"));
    ASSERT_EQ(badges.size(), 5);
    // Edit mode belongs to one section and not to the shared model: the first section shows the
    // same five bookmarks without badges.
    EXPECT_TRUE(first->findChildren<QPushButton *>(QStringLiteral("bookmarkDeleteBadge")).isEmpty());
    // The first badge belongs to "Docs". Removing it takes the list from five to four, in the
    // model, in both sections and in the last save.
    QTest::mouseClick(badges.at(0), Qt::LeftButton);
    window.settle();
    EXPECT_EQ(titlesOf(model), QStringList({"News", "Mail", "Maps", "wiki.example"}));
    EXPECT_EQ(tiles(first).size(), 4) << "the other section shows the deletion";
    EXPECT_NE(addTile(first), nullptr) << "the add tile is back";
    EXPECT_EQ(world.saves.last().size(), 4);
}

// Drives the popup as a user would: the confirm button follows the address alone, and both texts
// lose their outer spaces before they reach the model.
TEST_P(BookmarksSectionTest, TheAddPopupAddsOnlyWithAnAddress)
{
    BookmarkWorld world;
    world.stored = QStringList{};
    BookmarksModel model(world.store());
    KitWindow window(QString::fromLatin1(GetParam().appId), [&] {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(new BookmarksSection(&model));
        layout->addStretch(1);
        return page;
    });
    auto *section = window.find<BookmarksSection>(QStringLiteral("bookmarksSection"));
    ASSERT_NE(section, nullptr);
    QTest::mouseClick(addTile(section), Qt::LeftButton);
    window.settle();
    auto *dialog = window.host->findChild<app::ConfirmDialog *>();
    ASSERT_NE(dialog, nullptr);
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("bookmarkNameField"));
    auto *url = dialog->findChild<QLineEdit *>(QStringLiteral("bookmarkUrlField"));
    ASSERT_TRUE(name && url);
    EXPECT_FALSE(dialog->confirmButton()->isEnabled()) << "no address yet";
    QTest::keyClicks(name, QStringLiteral("  Docs  "));
    QTest::keyClicks(url, QStringLiteral("   "));
    EXPECT_FALSE(dialog->confirmButton()->isEnabled()) << "spaces are no address";
    // The field now holds three spaces, the address and one more space. That is enough to enable
    // the button, and the stored link must be just "docs.example".
    QTest::keyClicks(url, QStringLiteral("docs.example "));
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());
    saveScreenshot(window.host.get(), QStringLiteral("bookmarks-add-popup"), QString::fromLatin1(GetParam().skinName));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // The new entry may arrive only after the click has returned, so the test waits for it before
    // reading the list.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.bookmarks().isEmpty(); }, 2000));
    ASSERT_EQ(model.bookmarks().size(), 1);
    EXPECT_EQ(model.bookmarks().first().value(QStringLiteral("title")).toString(), QStringLiteral("Docs"));
    EXPECT_EQ(model.bookmarks().first().value(QStringLiteral("link")).toString(), QStringLiteral("docs.example"));
    EXPECT_EQ(world.asked, QStringList({"docs.example"})) << "its logo is fetched";
    // The test leaves the logo request unanswered, so the new entry is still loading at this
    // point.
    EXPECT_TRUE(model.isLoading(0));
}

// Runs the section tests once per skin. The model tests above are plain tests and run once, as
// they show no widgets.
INSTANTIATE_TEST_SUITE_P(Skins, BookmarksSectionTest, ::testing::ValuesIn(kSkinCases), skinCaseName);

}  // namespace
}  // namespace mirrow::test
