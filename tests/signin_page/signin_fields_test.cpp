/*
 * Checks the e-mail and password fields of the sign-in forms, first through the plain functions
 * behind the completion and then as widgets in a shown window. A configured whitelist becomes a
 * list of domains, the typed text narrows that list, and a taken option replaces the text from its
 * "@" on. The whitelist and the current skin are process-wide, so the fixtures that set them put
 * them back in TearDown. The skin and the whitelist are set before a field is built, and the
 * widget tests run once per skin.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/config/remote_config.h"
#include "support/case_names.h"
#include "support/run_task.h"
#include "support/screenshots.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/signin/email_completion_field.h"
#include "ui/signin/password_field.h"

namespace mirrow::test {
namespace {

using app::RemoteConfig;

// Replaces the configuration with a set that holds this one key at most. nullopt leaves the key
// out, which is not the same as an empty string: the first gives the built-in domains, the second
// a lone "@".
void setWhitelist(const std::optional<QString> &value)
{
    RemoteConfig::Values values;
    if (value)
        values.insert(QStringLiteral("email_whitelist"), *value);
    RemoteConfig::instance().replace(values);
}

// present separates a missing key from an empty value; when it is false, whitelist is not read at
// all.
struct SuggestionCase {
    const char *name;
    bool present;
    const char *whitelist;
    QStringList expected;
};

class EmailSuggestionsTest : public ::testing::TestWithParam<SuggestionCase> {
protected:
    // Without the reset, the whitelist of one case would still be configured for the tests that
    // run after it.
    void TearDown() override { RemoteConfig::instance().reset(); }
};

TEST_P(EmailSuggestionsTest, ReadsTheConfiguredDomains)
{
    const SuggestionCase &c = GetParam();
    setWhitelist(c.present ? std::optional<QString>(QString::fromUtf8(c.whitelist)) : std::nullopt);
    EXPECT_EQ(app::emailDomainSuggestions(), c.expected);
}

// What a missing key must give. The lists are compared element by element, so the order is part of
// the expectation.
const QStringList kBuiltIn = {QStringLiteral("@gmail.com"), QStringLiteral("@outlook.com"),
                              QStringLiteral("@yahoo.com"), QStringLiteral("@hotmail.com"),
                              QStringLiteral("@icloud.com")};

// In "@(QQ.com|163.com|qq.COM)" the "@(" and ")" are dropped, the parts are split at "|" and
// lowered, and the third, now equal to the first, is left out, giving @qq.com and @163.com. Parts
// are not trimmed, so " b.com" becomes "@ b.com". An empty value still yields one empty part,
// hence the single "@".
INSTANTIATE_TEST_SUITE_P(
    Fields, EmailSuggestionsTest,
    ::testing::Values(
        SuggestionCase{"absent_gives_the_built_in_list", false, "", kBuiltIn},
        SuggestionCase{"plain_list", true, "qq.com|163.com", {QStringLiteral("@qq.com"), QStringLiteral("@163.com")}},
        SuggestionCase{"pattern_group_with_a_repeat_in_other_case",
                       true,
                       "@(QQ.com|163.com|qq.COM)",
                       {QStringLiteral("@qq.com"), QStringLiteral("@163.com")}},
        SuggestionCase{"blanks_are_kept", true, "a.com| b.com", {QStringLiteral("@a.com"), QStringLiteral("@ b.com")}},
        SuggestionCase{"empty_value_gives_a_lone_at", true, "", {QStringLiteral("@")}}),
    testsupport::ByName{});

struct OptionCase {
    const char *name;
    const char *text;
    QStringList expected;
};

class EmailOptionsTest : public ::testing::TestWithParam<OptionCase> {};

// Two of the domains begin with "@g", so one more letter shows the narrowing: "@g" leaves both,
// "@gm" only @gmail.com.
const QStringList kDomains = {QStringLiteral("@gmail.com"), QStringLiteral("@qq.com"),
                              QStringLiteral("@googlemail.com"), QStringLiteral("@163.com")};

// The domains are passed in directly, so these cases do not depend on the configuration.
TEST_P(EmailOptionsTest, OffersTheDomainsThatContinueTheText)
{
    const OptionCase &c = GetParam();
    EXPECT_EQ(app::emailCompletionOptions(QString::fromUtf8(c.text), kDomains), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, EmailOptionsTest,
    ::testing::Values(
        OptionCase{"no_at_offers_nothing", "alice", {}}, OptionCase{"bare_at_offers_every_domain", "alice@", kDomains},
        OptionCase{"first_letters", "alice@g", {QStringLiteral("@gmail.com"), QStringLiteral("@googlemail.com")}},
        OptionCase{"domain_compared_without_case", "Alice@GM", {QStringLiteral("@gmail.com")}},
        // The typed part keeps its "@", so it only matches from a domain's start.
        OptionCase{"middle_of_a_domain_offers_nothing", "bob@mail", {}},
        OptionCase{"complete_address_offers_nothing", "alice@qq.com", {}},
        OptionCase{"complete_in_other_case_offers_nothing", "alice@QQ.COM", {}},
        OptionCase{"two_ats_compare_from_the_first", "a@b@g", {}},
        OptionCase{"lone_at_suggestion_never_matches", "x@", kDomains}),
    testsupport::ByName{});

// Uses the lone "@" that an empty whitelist gives. For "x@" it equals the typed part and so counts
// as complete; for "x@q" it is shorter than "@q" and cannot continue it. A plain TEST, it runs as
// EmailOptionsTest, while the rows above run as Fields/EmailOptionsTest.
TEST(EmailOptionsTest, EmptyWhitelistOffersNothing)
{
    EXPECT_TRUE(app::emailCompletionOptions(QStringLiteral("x@"), {QStringLiteral("@")}).isEmpty());
    EXPECT_TRUE(app::emailCompletionOptions(QStringLiteral("x@q"), {QStringLiteral("@")}).isEmpty());
}

// The text is cut at its first "@" and the option is put after it: "a@b@g" becomes "a" plus
// "@qq.com". The case of the local part is left alone, while the typed "GM" gives way to the
// option's own spelling.
TEST(EmailOptionsTest, TakingAnOptionKeepsTheLocalPartAsTyped)
{
    EXPECT_EQ(app::completeEmailAddress(QStringLiteral("Alice.B@GM"), QStringLiteral("@gmail.com")),
              QStringLiteral("Alice.B@gmail.com"));
    EXPECT_EQ(app::completeEmailAddress(QStringLiteral("a@b@g"), QStringLiteral("@qq.com")),
              QStringLiteral("a@qq.com"));
}

// A themed window holding one field and a second focusable widget, as a form does.
class FieldWindow {
public:
    // The layout makes the window the parent of the field, so a field made with new is deleted
    // together with this object and the tests never delete it.
    explicit FieldWindow(QWidget *field)
    {
        window.resize(400, 300);
        app::applyTheme(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        // Gives the focus somewhere to go, which the test of the list closing on focus loss relies
        // on.
        other = new QLineEdit;
        other->setObjectName(QStringLiteral("other"));
        layout->addWidget(other);
        layout->addStretch(1);
        window.show();
        // Lets the pending show and layout events run, so that geometry and visibility can be read
        // right after construction.
        QApplication::processEvents();
    }

    QWidget window;
    QLineEdit *other = nullptr;
};

struct SkinParam {
    const char *appId;
    const char *name;
};

// Both settings are made here, ahead of the test body that builds the field, so each field starts
// with the skin and the domains in place.
class CompletionFieldTest : public ::testing::TestWithParam<SkinParam> {
protected:
    void SetUp() override
    {
        app::setCurrentSkin(app::createSkin(QString::fromLatin1(GetParam().appId)));
        // Gives @gmail.com, @googlemail.com and @qq.com in this order, which the expected options
        // and highlight positions below depend on.
        setWhitelist(QStringLiteral("@(gmail.com|googlemail.com|qq.com)"));
    }
    void TearDown() override
    {
        RemoteConfig::instance().reset();
        // Clears the process-wide skin so it does not carry over into another test.
        app::setCurrentSkin(nullptr);
    }
    QString skin() const { return QString::fromLatin1(GetParam().name); }
};

TEST_P(CompletionFieldTest, EnterTakesTheHighlightedOptionAndKeepsTheFocus)
{
    // The callbacks hold references to these locals. They are declared before the form, so the
    // form and its field are gone before they are.
    QStringList submitted;
    int completions = 0;
    auto *field = new app::EmailCompletionField(
        {.hint = QStringLiteral("E-mail"), .onSubmit = [&](const QString &text) { submitted << text; }});
    QObject::connect(field, &app::EmailCompletionField::completed, [&] { ++completions; });
    FieldWindow form(field);
    QLineEdit *edit = form.window.findChild<QLineEdit *>(QStringLiteral("email_field"));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    ASSERT_TRUE(spinUntil([&] { return edit->hasFocus(); }));

    QTest::keyClicks(edit, QStringLiteral("Ann@g"));
    ASSERT_TRUE(field->suggestionsVisible());
    // "@g" starts two of the three domains; @qq.com falls out.
    EXPECT_EQ(field->visibleOptions(), (QStringList{QStringLiteral("@gmail.com"), QStringLiteral("@googlemail.com")}));
    EXPECT_EQ(field->highlightedOption(), 0);
    saveScreenshot(&form.window, QStringLiteral("email-completion-%1").arg(skin()));

    // The arrow keys move the highlight; Enter takes it and the host's submit is not run.
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(field->highlightedOption(), 1);
    QTest::keyClick(edit, Qt::Key_Return);
    // One step down went from index 0 to 1, so the second option is taken, and "Ann" keeps its
    // capital.
    EXPECT_EQ(edit->text(), QStringLiteral("Ann@googlemail.com"));
    EXPECT_EQ(edit->cursorPosition(), edit->text().size());
    EXPECT_FALSE(field->suggestionsVisible());
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_TRUE(submitted.isEmpty());
    // The completed signal fires once for the taken option, apart from the submit callback, which
    // has not run yet.
    EXPECT_EQ(completions, 1);

    // With no list open, Enter is the host's.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(submitted, QStringList{QStringLiteral("Ann@googlemail.com")});
}

TEST_P(CompletionFieldTest, ClickingAnOptionCompletesTheAddress)
{
    auto *field = new app::EmailCompletionField({.hint = QStringLiteral("E-mail")});
    FieldWindow form(field);
    QLineEdit *edit = field->lineEdit();
    edit->setFocus();
    ASSERT_TRUE(spinUntil([&] { return edit->hasFocus(); }));
    QTest::keyClicks(edit, QStringLiteral("Zed@Q"));
    // The capital "Q" still finds @qq.com, and it is the only option, so row 0 is the one to
    // click.
    ASSERT_EQ(field->visibleOptions(), QStringList{QStringLiteral("@qq.com")});
    auto *list = form.window.findChild<QListWidget *>(QStringLiteral("email_suggestions"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    // The list floats under the field and stays small.
    EXPECT_GE(list->geometry().top(), edit->mapTo(&form.window, QPoint(0, edit->height())).y());
    // The limits leave most of the 400 x 300 window free of the list.
    EXPECT_LE(list->width(), 150);
    EXPECT_LE(list->height(), 112);

    // visualItemRect() answers in the viewport's coordinates, and an item view takes its mouse
    // events there, so the click goes to the viewport and not to the list itself.
    const QRect row = list->visualItemRect(list->item(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(edit->text(), QStringLiteral("Zed@qq.com"));
    EXPECT_FALSE(field->suggestionsVisible());
    EXPECT_TRUE(edit->hasFocus());
}

TEST_P(CompletionFieldTest, ListClosesWhenTheTextOffersNothingOrTheFocusLeaves)
{
    auto *field = new app::EmailCompletionField({.hint = QStringLiteral("E-mail")});
    FieldWindow form(field);
    QLineEdit *edit = field->lineEdit();
    edit->setFocus();
    ASSERT_TRUE(spinUntil([&] { return edit->hasFocus(); }));
    QTest::keyClicks(edit, QStringLiteral("a@"));
    // A bare "@" offers all three domains of the fixture's whitelist.
    EXPECT_EQ(field->visibleOptions().size(), 3);
    QTest::keyClicks(edit, QStringLiteral("qq.com"));
    EXPECT_FALSE(field->suggestionsVisible());
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_TRUE(field->suggestionsVisible());
    form.other->setFocus();
    ASSERT_TRUE(spinUntil([&] { return form.other->hasFocus(); }));
    // The text still has an option to offer here, so it is the loss of focus alone that closes the
    // list.
    EXPECT_FALSE(field->suggestionsVisible());
}

TEST_P(CompletionFieldTest, ReadOnlyFormNeitherEditsNorSuggests)
{
    auto *field = new app::EmailCompletionField({.hint = QStringLiteral("E-mail"), .readOnly = true});
    // "@g" would match two domains in an editable field, so a list that stays closed is due to
    // readOnly and not to the text.
    field->setText(QStringLiteral("kim@g"));
    FieldWindow form(field);
    QLineEdit *edit = field->lineEdit();
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("x"));
    EXPECT_EQ(edit->text(), QStringLiteral("kim@g"));
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_FALSE(field->suggestionsVisible());
    saveScreenshot(&form.window, QStringLiteral("email-field-read-only-%1").arg(skin()));
}

// Takes over the skin handling and skin() of the completion tests; a suite of its own so that the
// names tell the two fields apart.
class PasswordFieldTest : public CompletionFieldTest {};

TEST_P(PasswordFieldTest, EyeButtonAsksTheHostWhichShowsOrHidesTheText)
{
    int submits = 0;
    // Declared on its own first, because the onToggle callback captures the variable by reference
    // and reads it only on a click, after the builder's result has been stored.
    app::PasswordField *field = nullptr;
    field = app::buildPasswordField(
        {.onSubmit = [&] { ++submits; }, .onToggle = [&] { field->setShowPassword(!field->showPassword()); }});
    FieldWindow form(field);
    QLineEdit *edit = form.window.findChild<QLineEdit *>(QStringLiteral("password_field"));
    ASSERT_EQ(edit, field->lineEdit());
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("s3cret!"));
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(edit->inputMethodHints().testFlag(Qt::ImhSensitiveData));
    // "s3cret!" has seven characters, so seven bullets (U+2022) are shown.
    EXPECT_EQ(edit->displayText(), QString(7, QChar(0x2022)));
    saveScreenshot(&form.window, QStringLiteral("password-field-hidden-%1").arg(skin()));

    QToolButton *eye = field->eyeButton();
    ASSERT_TRUE(eye->isEnabled());
    // The eyeOpen property mirrors the state of the text: false while hidden, true while shown.
    EXPECT_FALSE(eye->property("eyeOpen").toBool());
    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(edit->displayText(), QStringLiteral("s3cret!"));
    EXPECT_TRUE(eye->property("eyeOpen").toBool());
    saveScreenshot(&form.window, QStringLiteral("password-field-shown-%1").arg(skin()));
    // The second click goes through the same callback, which negates showPassword() and so hides
    // the text again.
    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);

    // The eye never takes the focus from the text.
    EXPECT_TRUE(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(submits, 1);
}

TEST_P(PasswordFieldTest, WithoutAToggleTheEyeIsDisabled)
{
    auto *field = app::buildPasswordField({.showPassword = false});
    FieldWindow form(field);
    EXPECT_FALSE(field->eyeButton()->isEnabled());
    // A disabled button ignores the click, so the text has to stay hidden.
    QTest::mouseClick(field->eyeButton(), Qt::LeftButton);
    EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
    bool toggled = false;
    // Whether the eye is enabled follows the callback: setting one turns it on at once, and an
    // empty one turns it off again.
    field->setOnToggle([&] { toggled = true; });
    EXPECT_TRUE(field->eyeButton()->isEnabled());
    QTest::mouseClick(field->eyeButton(), Qt::LeftButton);
    EXPECT_TRUE(toggled);
    field->setOnToggle({});
    EXPECT_FALSE(field->eyeButton()->isEnabled());
}

const SkinParam kSkins[] = {{"vesk", "alias"}, {"mirrow", "product"}};
INSTANTIATE_TEST_SUITE_P(Skins, CompletionFieldTest, ::testing::ValuesIn(kSkins), testsupport::ByName{});
// Instances are not inherited along with the fixture, so the derived suite needs its own line to
// run at all.
INSTANTIATE_TEST_SUITE_P(Skins, PasswordFieldTest, ::testing::ValuesIn(kSkins), testsupport::ByName{});

}  // namespace
}  // namespace mirrow::test
