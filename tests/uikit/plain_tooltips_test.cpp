// Tooltips of the shared widgets carry texts the service sends (its translations): whatever they hold is
// drawn as written, and a picture in them is never read from disk.
#include "kit_fixture.h"

#include <QToolButton>
#include <QVBoxLayout>

#include "api/hosts/host_registry.h"
#include "support/server_texts.h"
#include "support/tooltip_check.h"
#include "text/plain_text.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/signin/password_field.h"

namespace mirrow::test {
namespace {

// Plants one hostile markup string as the translation behind three tooltips, builds a page frame
// and a password field that use them, and checks per skin that each tooltip comes out character
// for character. A FifoTrap named in the markup's picture counts attempts to open it, so drawing
// the right text is not enough to pass. The host registry and the current skin are shared by the
// whole process, so the fixture sets them before each case and clears them after. A separate test
// checks the escaping helper alone, by parsing its result with QTextDocument.
class PlainToolTipsTest : public ::testing::TestWithParam<SkinCase> {
protected:
    void SetUp() override
    {
        app::HostRegistry::instance().reset();
        app::setCurrentSkin(app::createSkin(QString::fromLatin1(GetParam().appId)));
    }
    void TearDown() override
    {
        app::HostRegistry::instance().reset();
        app::setCurrentSkin(nullptr);
    }
};

TEST_P(PlainToolTipsTest, ServerTextsInTooltipsShowAsWrittenAndOpenNoFile)
{
    FifoTrap trap;
    ASSERT_TRUE(trap.made());
    const QString hostile = pictureMarkup(trap, QStringLiteral("Tip & <b>more</b>"));
    ServerTexts texts({{QStringLiteral("back"), hostile},
                       {QStringLiteral("host_unconfirmed"), hostile},
                       {QStringLiteral("password_visiblility_toggle"), hostile}});
    app::HostRegistry::instance().setBaseUrl(QStringLiteral("https://api.example"));
    // Set before the frame is built, since the loop below requires a host_warning_sign button in
    // it.
    app::HostRegistry::instance().setHostConfirmed(false);

    QWidget window;
    window.resize(360, 240);
    auto *column = new QVBoxLayout(&window);
    app::PageFrameConfig config;
    config.body = new QWidget;
    config.implyLeading = true;
    auto *frame = new app::PageFrame(config);
    column->addWidget(frame);
    auto *password = app::buildPasswordField({false, {}, [] {}});
    column->addWidget(password);
    window.show();
    // The button is shown by hand, so its tooltip can be tested whatever visibility the frame gave
    // it. A missing button is passed over here and reported by the ASSERT_NE in the loop.
    if (auto *back = frame->findChild<QToolButton *>(QStringLiteral("appBarBack")))
        back->show();

    struct Surface {
        const char *name;
        QToolButton *button;
    };
    const Surface surfaces[] = {
        {"back button", frame->findChild<QToolButton *>(QStringLiteral("appBarBack"))},
        {"host warning", frame->findChild<QToolButton *>(QStringLiteral("host_warning_sign"))},
        {"password eye", password->eyeButton()},
    };
    for (const Surface &s : surfaces) {
        SCOPED_TRACE(s.name);
        ASSERT_NE(s.button, nullptr);
        // Spaces become hyphens for the picture's name: "password eye" under the skin "alias"
        // gives tooltip-password-eye-alias.
        const QString shot = QStringLiteral("tooltip-%1-%2")
                                 .arg(QString::fromLatin1(s.name).replace(QLatin1Char(' '), QLatin1Char('-')),
                                      QString::fromLatin1(GetParam().skinName));
        EXPECT_EQ(shownToolTip(s.button, s.button->toolTip(), shot), hostile);
    }
    saveScreenshot(&window, QStringLiteral("plain-tooltips"), QString::fromLatin1(GetParam().skinName));
    EXPECT_EQ(trap.opened(), 0) << "a tooltip read a picture from disk";
}

// The one helper keeps a plain text as it is and turns any other into one a markup reader draws as written.
TEST(PlainForRichSurface, DrawsEveryTextAsWritten)
{
    const QString cases[] = {
        QStringLiteral("MirrowVPN ( Connected )"),
        QStringLiteral("<b>bold</b> tail"),
        QStringLiteral("&lt;b&gt; escaped already"),
        QStringLiteral("  <img src=x>  two  spaces\nsecond line"),
        QStringLiteral("<!doctype html><p>x</p>"),
        QStringLiteral("a < b and c > d"),
        QString(),
    };
    for (const QString &text : cases) {
        SCOPED_TRACE(text.toStdString());
        const QString form = text::plainForRichSurface(text);
        // A text Qt would not take for markup must come back unchanged, because escaping it would
        // make a plain reader show the entities themselves.
        if (!Qt::mightBeRichText(text)) {
            EXPECT_EQ(form, text);
            continue;
        }
        QTextDocument document;
        document.setHtml(form);
        // The round trip also covers the doubled spaces and the newline, which HTML would
        // otherwise collapse. toPlainText turns non-breaking spaces into ordinary ones, so a form
        // that uses them still compares equal.
        EXPECT_EQ(document.toPlainText(), text);
    }
}

INSTANTIATE_TEST_SUITE_P(Skins, PlainToolTipsTest, ::testing::ValuesIn(kSkinCases), skinCaseName);

}  // namespace
}  // namespace mirrow::test
