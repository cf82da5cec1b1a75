// The phone-number input on the code page, driven offscreen through the real view tree: the country
// selector with its order and search, a new country re-reporting the typed number, the caret through a
// correction, and the disabled input.
#include <QIcon>
#include <QLabel>
#include <QListView>

#include "core/i18n/country_choice.h"
#include "signup_fixture.h"

#include <QListView>
#include <QToolButton>

#include "ui/signup/code_page.h"
#include "ui/signup/phone_country_dialog.h"
#include "ui/signup/phone_input.h"

namespace mirrow::test {
namespace {

using app::PhoneNumberValue;

// Each test runs once per entry of `kSkinRuns`, and the helpers return null when a page or dialog
// does not appear, so callers have to assert on the result before using it.
class PhoneInputTest : public SignupPageFixture {
protected:
    // The configuration is served before the root starts, so the page opens with phone as its
    // method. The wait for `offeredMethods` matters because the page can exist before its state is
    // filled, and the input is fetched after that.
    app::PhoneInput *openPhoneInput(const std::string &countries)
    {
        serveConfig({{"phone_register_status", "on"}, {"default_register_method", "phone"}, {"phone_countries", countries}});
        startRoot();
        open("code", QVariantMap{{"type", "register"}});
        app::CodePage *page = waitFor<app::CodePage>();
        if (!page)
            return nullptr;
        spinUntil([&] { return !page->state().offeredMethods.isEmpty(); });
        m_page = page;
        return page->phoneInput();
    }

    app::PhoneCountryDialog *openSelector(app::PhoneInput *input)
    {
        click(input->countryButton());
        return waitFor<app::PhoneCountryDialog>();
    }

    // Visibility is tested, not mere existence, because a closed dialog may still be a child of
    // the root.
    bool shownSelector() const
    {
        for (app::PhoneCountryDialog *dialog : root->findChildren<app::PhoneCountryDialog *>())
            if (dialog->isVisible())
                return true;
        return false;
    }

    // A `QPointer` turns null if the page is destroyed, so it never dangles.
    QPointer<app::CodePage> m_page;
};

TEST_P(PhoneInputTest, SelectorListsTheAllowedCountriesInOrderAndSearches)
{
    app::PhoneInput *input = openPhoneInput("hk|cn|us");
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->offeredCountries(), (QStringList{"HK", "CN", "US"}));
    // The Hong Kong number is typed under CN on purpose and is reported as "+8691234567". Choosing
    // HK later must put "+852" before the same eight digits.
    input->chooseCountry("CN");
    typeInto(input->numberField(), "91234567");
    ASSERT_EQ(m_page->state().phoneValue, (PhoneNumberValue{"+8691234567", "+86", "CN"}));

    app::PhoneCountryDialog *dialog = openSelector(input);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->shownCountries(), (QStringList{"HK", "CN", "US"}));
    EXPECT_EQ(dialog->searchField()->placeholderText(), app::translate("country_dial_code_search"));
    screenshot("phone_country_selector");
    // The search looks at dial codes, with or without the plus, and at names: "states" finds US in
    // the middle of its name. The empty search comes last so that all three rows are back before
    // the next step.
    const struct {
        const char *search;
        QStringList shown;
    } searches[] = {{"852", {"HK"}}, {"+1", {"US"}}, {"states", {"US"}}, {"zz-none", {}}, {"", {"HK", "CN", "US"}}};
    auto *noMatch = dialog->findChild<QLabel *>("phoneCountryNoMatch");
    ASSERT_NE(noMatch, nullptr);
    auto *list = dialog->findChild<QListView *>("phoneCountryList");
    ASSERT_NE(list, nullptr);
    // Three countries are offered, yet the list must have room for at least five rows.
    EXPECT_GE(list->height(), 5 * list->sizeHintForRow(0)) << "a short list is still tall enough to use";
    for (const auto &s : searches) {
        dialog->searchField()->setText(QString::fromLatin1(s.search));
        EXPECT_EQ(dialog->shownCountries(), s.shown) << s.search;
        EXPECT_EQ(noMatch->isVisible(), s.shown.isEmpty()) << "an empty search says so: " << s.search;
        if (s.shown.isEmpty()) {
            EXPECT_EQ(noMatch->text(), app::translate("country_search_empty"));
            screenshot("phone_country_selector_no_match");
        }
    }

    // Enter takes the first row left; the typed number is reported again with the new dial code.
    typeInto(dialog->searchField(), "852");
    QTest::keyClick(dialog->searchField(), Qt::Key_Return);
    // The selector is given time to close, and the checks after it depend on the choice having
    // been made.
    ASSERT_TRUE(spinUntil([&] { return !shownSelector(); }));
    EXPECT_EQ(input->countryButton()->text(), "+852");
    EXPECT_EQ(m_page->state().phoneValue, (PhoneNumberValue{"+85291234567", "+852", "HK"}));
    EXPECT_TRUE(m_page->state().inputChangedSinceCode);
}

// With no list configured at all: every region, mainland China first and chosen, with localised names.
TEST_P(PhoneInputTest, EveryRegionChinaFirstWhenNoListIsConfigured)
{
    // The "phone_countries" key is left out here. `openPhoneInput("")` would send it with an empty
    // text, which gives another order, so that helper cannot be used.
    serveConfig({{"phone_register_status", "on"}, {"default_register_method", "phone"}});
    startRoot();
    open("code", QVariantMap{{"type", "register"}});
    app::CodePage *page = waitFor<app::CodePage>();
    ASSERT_NE(page, nullptr);
    spinUntil([&] { return !page->state().offeredMethods.isEmpty(); });
    m_page = page;
    app::PhoneInput *input = page->phoneInput();
    ASSERT_NE(input, nullptr);
    const QStringList offered = input->offeredCountries();
    EXPECT_GT(offered.size(), 200);
    EXPECT_EQ(offered.value(0), "CN");
    EXPECT_EQ(page->state().phoneValue.isoCode, "CN");
    app::PhoneCountryDialog *dialog = openSelector(input);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->shownCountries().value(0), "CN");
    // The search text is taken from the interface's own locale, so the test holds in whichever
    // language the run uses.
    dialog->searchField()->setText(app::countryName("JP", app::LocaleModel::instance().localeOf()));
    EXPECT_EQ(dialog->shownCountries(), QStringList{"JP"}) << "names in the interface's language";
    dialog->searchField()->clear();
    screenshot("phone_country_selector_all");
}

TEST_P(PhoneInputTest, EveryCountryWhenNoneIsConfigured)
{
    // An empty text, unlike an absent key, does not move mainland China to the front: the dial
    // codes alone decide the order.
    app::PhoneInput *input = openPhoneInput("");
    ASSERT_NE(input, nullptr);
    const QStringList offered = input->offeredCountries();
    EXPECT_GT(offered.size(), 200);
    // Ordered by dial code as text: "+1" first, "+998" near the end.
    EXPECT_EQ(app::dialCodeOfCountry(offered.first()), "+1");
    // Three characters are compared, so any "+99x" code may come last and the test does not depend
    // on which region that is.
    EXPECT_EQ(app::dialCodeOfCountry(offered.last()).left(3), "+99");

    // Every row of the selector carries a flag, the regions the system's flag set has no file for too.
    app::PhoneCountryDialog *dialog = openSelector(input);
    ASSERT_NE(dialog, nullptr);
    QAbstractItemModel *rows = dialog->list()->model();
    // The regions are collected first so that one failure names all that lack a flag. Model rows
    // and `shownCountries()` have to run in the same order for the names to be right.
    QStringList flagless;
    for (int row = 0; row < rows->rowCount(); ++row)
        if (rows->index(row, 0).data(Qt::DecorationRole).value<QIcon>().isNull())
            flagless.append(dialog->shownCountries().value(row));
    EXPECT_TRUE(flagless.isEmpty()) << "without a flag: " << flagless.join(", ").toStdString();
    dialog->searchField()->setText(QStringLiteral("+247"));
    EXPECT_EQ(dialog->shownCountries(), QStringList{"AC"});
    screenshot("phone_country_selector_ascension");
}

TEST_P(PhoneInputTest, ACorrectionKeepsTheCaretAfterTheSameDigit)
{
    app::PhoneInput *input = openPhoneInput("cn");
    ASSERT_NE(input, nullptr);
    QLineEdit *field = input->numberField();
    typeInto(field, "13800138000");
    field->setCursorPosition(3);
    // The blank makes "138 00138000" with the caret at 4, and the correction must take both back.
    // `QLineEdit::setText` alone would leave the caret at the end.
    QTest::keyClicks(field, " ");
    EXPECT_EQ(field->text(), "13800138000");
    EXPECT_EQ(field->cursorPosition(), 3);
    // The next digit shows where the caret really is: the 9 goes in after "138" and not at the
    // end. The result has twelve digits and is still left as typed.
    QTest::keyClicks(field, "9");
    EXPECT_EQ(field->text(), "138900138000");
    EXPECT_EQ(field->cursorPosition(), 4);
    EXPECT_EQ(field->maxLength(), app::PhoneInput::kMaxNumberLength);
}

TEST_P(PhoneInputTest, ADisabledInputOnlyShowsTheNumber)
{
    app::PhoneInput *input = openPhoneInput("cn|hk");
    ASSERT_NE(input, nullptr);
    // The value is set while the input is still enabled; after that neither the button nor
    // `chooseCountry` may change it, so the country stays HK.
    input->setValue({"+85291234567", "+852", "HK"});
    input->setEnabled(false);
    EXPECT_EQ(input->numberField()->text(), "91234567");
    click(input->countryButton());
    EXPECT_FALSE(shownSelector());
    input->chooseCountry("CN");
    EXPECT_EQ(input->value().isoCode, "HK");
}

INSTANTIATE_TEST_SUITE_P(Skins, PhoneInputTest, ::testing::ValuesIn(kSkinRuns), skinRunName);

}  // namespace
}  // namespace mirrow::test
