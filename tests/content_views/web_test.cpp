// Typed web addresses: the rule that turns a typed text into an address or a web search, the home screen's
// search bar that opens it in the browser, and the web page that shows only its placeholder.
#include "kit_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "platform/platform_registry.h"
#include "routing/routing_fakes.h"
#include "support/fake_platform.h"
#include "ui/shell/widgets/small_views.h"
#include "core/i18n/locale_model.h"
#include "ui/web/bookmarks_section.h"
#include "ui/web/typed_address.h"
#include "ui/web/web_page.h"
#include "ui/web/web_search_bar.h"

namespace mirrow::test {
namespace {

using app::typedAddressTarget;
using app::webSearchAddress;

// Each row gives a typed text, a pattern and the address expected to open. The rows fix three
// outcomes: a text read as having a scheme passes through unchanged, one accepted as a host gets
// https in front, and the rest becomes a web search.
TEST(TypedAddressTest, ATypedTextOpensAsItIsAsAnAddressOrAsASearch)
{
    // 3,000 letters followed by ".com" have the shape of a host, yet the last row expects a
    // search: shape alone does not make an address.
    const QString longHost = QString(3000, QLatin1Char('a')) + QStringLiteral(".com");
    struct Case {
        QString typed;
        // Absent and empty are different cases, so the optional must not be flattened to a string:
        // example.com opens as an https address when the pattern is absent and becomes a search
        // when it is empty.
        std::optional<QString> pattern;  // "url_regex"; none: absent
        QString opened;
    };
    // A space rules out the scheme reading: foo:bar is passed on, foo:bar baz is searched. A
    // pattern has to cover the whole text, so xonly.testx fails only\.test although it contains a
    // match. The malformed "(unclosed" gives the same result as an absent pattern.
    const Case cases[] = {
        {QStringLiteral("https://example.com/a?b=1"), std::nullopt, QStringLiteral("https://example.com/a?b=1")},
        {QStringLiteral("mailto:help@example.com"), std::nullopt, QStringLiteral("mailto:help@example.com")},
        // A host and a port read as a scheme (the host) and a path: passed on unchanged.
        {QStringLiteral("example.com:8080"), std::nullopt, QStringLiteral("example.com:8080")},
        // A scheme begins with a letter: an IPv4 address with a port is an address.
        {QStringLiteral("192.168.1.1:8080/x"), std::nullopt, QStringLiteral("https://192.168.1.1:8080/x")},
        {QStringLiteral("example.com"), std::nullopt, QStringLiteral("https://example.com")},
        {QStringLiteral("news.example.co.uk/today#top"), std::nullopt, QStringLiteral("https://news.example.co.uk/today#top")},
        {QStringLiteral("two words"), std::nullopt, webSearchAddress(QStringLiteral("two words"))},
        {QString(), std::nullopt, webSearchAddress(QString())},
        {QStringLiteral("foo:bar baz"), std::nullopt, webSearchAddress(QStringLiteral("foo:bar baz"))},
        {QStringLiteral("foo:bar"), std::nullopt, QStringLiteral("foo:bar")},
        {QStringLiteral("example.com"), QString(), webSearchAddress(QStringLiteral("example.com"))},
        {QStringLiteral("example.com"), QStringLiteral("(unclosed"), QStringLiteral("https://example.com")},
        {QStringLiteral("only.test"), QStringLiteral("only\\.test"), QStringLiteral("https://only.test")},
        {QStringLiteral("example.com"), QStringLiteral("only\\.test"), webSearchAddress(QStringLiteral("example.com"))},
        {QStringLiteral("xonly.testx"), QStringLiteral("only\\.test"), webSearchAddress(QStringLiteral("xonly.testx"))},
        {longHost, std::nullopt, webSearchAddress(longHost)},
    };
    for (const Case &c : cases) {
        // The cut at 60 characters keeps the 3,004-character host out of a failure message, and
        // "(absent)" tells a missing pattern from an empty one.
        SCOPED_TRACE(c.typed.left(60).toStdString() + " / " + c.pattern.value_or(QStringLiteral("(absent)")).toStdString());
        EXPECT_EQ(typedAddressTarget(c.typed, c.pattern), c.opened);
    }
}

TEST(TypedAddressTest, ASearchTakesTheTypedTextAsOneQueryValue)
{
    // Several of these characters have a meaning of their own in a URL: & separates items, #
    // starts a fragment and % starts an escape. The address is parsed again below to see that the
    // typed text comes back whole.
    for (const char *typed : {"a&b", "c#", "1+1", "x=y&z", "100% sure"}) {
        SCOPED_TRACE(typed);
        const QUrl search(webSearchAddress(QString::fromUtf8(typed)));
        ASSERT_TRUE(search.isValid());
        const QUrlQuery query(search);
        // Left unescaped, a&b would arrive as two items, and c# would lose its # to the fragment
        // and search for c alone.
        EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 1);
        EXPECT_EQ(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QString::fromUtf8(typed));
        EXPECT_TRUE(search.fragment().isEmpty());
    }
}

// The widget tests share this fixture and run once per skin case. gtest builds the members before
// it calls SetUp, so the fake launcher already exists when the registry receives it, and the tests
// read from it what the widgets opened.
class WebViewsTest : public ::testing::TestWithParam<SkinCase> {
protected:
    void SetUp() override { platform::registry().provide<platform::UrlLauncher>(launcher); }

    FakePlatform platform;
    std::shared_ptr<FakeUrlLauncher> launcher = std::make_shared<FakeUrlLauncher>();
};

TEST_P(WebViewsTest, TheSearchBarOpensWhatIsTypedInTheBrowser)
{
    KitWindow window(QString::fromLatin1(GetParam().appId), [] {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(new app::WebSearchBar);
        layout->addStretch(1);
        return page;
    });
    auto *bar = window.find<app::WebSearchBar>(QStringLiteral("webSearchBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->field()->placeholderText().isEmpty());
    EXPECT_NE(bar->findChild<app::SearchMarkIcon *>(), nullptr);

    struct Case {
        const char *typed;
        bool byButton;
        QString launched;
    };
    // Spaces around the text stay in the search, and an empty field still opens one. Two rows go
    // by the Return key and two by the button.
    const Case cases[] = {
        {"example.com", false, QStringLiteral("https://example.com")},
        {" two words ", false, webSearchAddress(QStringLiteral(" two words "))},
        {"", true, webSearchAddress(QString())},
        {"a&b", true, webSearchAddress(QStringLiteral("a&b"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // Without the clear, the previous row's launch would satisfy the wait at once, and the
        // count of one would fail from the second row on.
        launcher->launched.clear();
        bar->field()->setFocus();
        bar->field()->setText(QString::fromUtf8(c.typed));
        if (c.byButton)
            QTest::mouseClick(bar->searchButton(), Qt::LeftButton);
        else
            QTest::keyClick(bar->field(), Qt::Key_Return);
        // The launch may come after the click or key press has returned; the wait ends as soon as
        // one is recorded, or gives up after two seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !launcher->launched.isEmpty(); }, 2000));
        ASSERT_EQ(launcher->launched.size(), 1);
        EXPECT_EQ(launcher->launched.first(), QUrl(c.launched));
        EXPECT_EQ(bar->field()->text(), QString::fromUtf8(c.typed)) << "the field keeps the text";
    }
    bar->field()->setText(QStringLiteral("example.com"));
    saveScreenshot(window.host.get(), QStringLiteral("web-search-bar"), QString::fromLatin1(GetParam().skinName));
}

// The search bar and the bookmarks' header are built once and stay on screen: a change of language
// reaches their texts, the hint of the search field included.
TEST_P(WebViewsTest, TheSearchBarAndBookmarksFollowALanguageChange)
{
    KitWindow window(QString::fromLatin1(GetParam().appId), [] {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(new app::WebSearchBar);
        layout->addWidget(new app::BookmarksSection(nullptr));
        layout->addStretch(1);
        return page;
    });
    auto *bar = window.find<app::WebSearchBar>(QStringLiteral("webSearchBar"));
    auto *title = window.find<QLabel>(QStringLiteral("bookmarkTitle"));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(title, nullptr);
    app::LocaleModel &locale = app::LocaleModel::instance();
    const QString before = locale.language();
    // Both helpers work at the time of the call: texts reads the widgets, expected looks the keys
    // up again, so each comparison uses the language then set.
    const auto texts = [&] { return QStringList{bar->field()->placeholderText(), title->text()}; };
    const auto expected = [] {
        return QStringList{app::translateFirst({QStringLiteral("web_search_label"), QStringLiteral("search_label")}),
                           app::translate(QStringLiteral("bookmark_title"))};
    };
    const QStringList english = texts();
    EXPECT_EQ(english, expected());
    // The second pass returns to the starting language, which tests the way back and leaves the
    // shared LocaleModel as it was found.
    for (const QString &language : {QStringLiteral("zh_hans"), before}) {
        SCOPED_TRACE(language.toStdString());
        locale.setLanguage(language, window.host.get());
        QApplication::processEvents();
        EXPECT_EQ(texts(), expected());
        // Equality with expected() would also hold if the lookups still gave the old text, so the
        // hint must differ too. On the way back it is meant to be the same, hence the condition.
        if (language != before) {
            EXPECT_NE(texts().first(), english.first()) << "the Chinese table has its own hint";
            saveScreenshot(window.host.get(), QStringLiteral("web-search-bar-zh"), QString::fromLatin1(GetParam().skinName));
        }
    }
    EXPECT_EQ(texts(), english);
}

TEST_P(WebViewsTest, TheWebPageShowsItsPlaceholderAndOpensNothing)
{
    KitWindow window(QString::fromLatin1(GetParam().appId),
                     [] { return new app::WebPage(QStringLiteral("https://127.0.0.1:9/page?token={{token}}")); });
    auto *page = window.find<app::WebPage>(QStringLiteral("webPage"));
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->hasEmbeddedView());
    auto *placeholder = window.find<QLabel>(QStringLiteral("webPagePlaceholder"));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_FALSE(placeholder->text().isEmpty());
    // A launch could arrive late, so events are processed for 50 ms before the list is checked.
    QTest::qWait(50);
    EXPECT_TRUE(launcher->launched.isEmpty());
    EXPECT_TRUE(window.host->findChildren<QLineEdit *>().isEmpty()) << "no address bar or other control";
    saveScreenshot(window.host.get(), QStringLiteral("web-page-placeholder"), QString::fromLatin1(GetParam().skinName));
}

INSTANTIATE_TEST_SUITE_P(Skins, WebViewsTest, ::testing::ValuesIn(kSkinCases), skinCaseName);

}  // namespace
}  // namespace mirrow::test
