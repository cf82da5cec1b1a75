#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>

#include "poster_actions/poster_actions_fixture.h"
#include "support/case_names.h"
#include "ui/posters/poster_text_editor.h"

namespace mirrow::test {
namespace {

// What the page sees of the editor: how often each callback ran, and the texts at each edit.
struct EditorRecord {
    int changes = 0;
    int resets = 0;
    int saves = 0;
    QStringList editedTexts;
};

class PosterTextEditorTest : public PosterActionsTest {
protected:
    // The editor as a poster page makes it; `withSave` false is the share poster's (no save button).
    app::PosterTextEditor *makeEditor(const QString &kind, bool withSave, bool saveEnabled = false)
    {
        if (!window)
            openWindow();
        std::function<void()> onChanged = [this] {
            ++record.changes;
            record.editedTexts.append(sender->text() + QLatin1Char('|') + message->toPlainText());
        };
        std::function<void()> onReset = [this] {
            ++record.resets;
            // The page puts its defaults back before the editor shows them.
            sender->setText(QStringLiteral("Default sender"));
            message->setPlainText(QString());
        };
        std::function<void()> onSave;
        if (withSave)
            onSave = [this] { ++record.saves; };
        auto *editor = new app::PosterTextEditor(sender, message, onChanged, onReset, onSave, saveEnabled, kind);
        column->addWidget(editor);
        return editor;
    }

    void typeInto(QWidget *field, const QString &text)
    {
        field->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(spinUntil([&] { return field->hasFocus(); }));
        QTest::keyClicks(field, text);
    }

    EditorRecord record;
};

TEST_F(PosterTextEditorTest, OpensCollapsedAndKeepsTypedTextsAcrossACollapse)
{
    useSkin("mirrow");
    app::PosterTextEditor *editor = makeEditor(QStringLiteral("store_credit"), true);
    show();
    EXPECT_FALSE(editor->isExpanded());
    EXPECT_FALSE(editor->senderField()->isVisible());

    QTest::mouseClick(editor->header(), Qt::LeftButton);
    ASSERT_TRUE(editor->isExpanded());
    ASSERT_TRUE(editor->senderField()->isVisible());
    typeInto(sender, QStringLiteral("Ann"));
    QTest::mouseClick(editor->header(), Qt::LeftButton);
    EXPECT_FALSE(editor->senderField()->isVisible());
    QTest::mouseClick(editor->header(), Qt::LeftButton);
    EXPECT_EQ(editor->senderField()->text(), QStringLiteral("Ann"));
}

TEST_F(PosterTextEditorTest, EveryEditIsReportedAfterTheFieldShowsItAndEnterMovesToTheMessage)
{
    useSkin("mirrow");
    app::PosterTextEditor *editor = makeEditor(QStringLiteral("store_credit"), true);
    show();
    editor->setExpanded(true);

    EXPECT_FALSE(editor->senderClearButton()->isVisible());
    typeInto(sender, QStringLiteral("Bo"));
    EXPECT_EQ(record.editedTexts, (QStringList{QStringLiteral("B|"), QStringLiteral("Bo|")}));
    EXPECT_TRUE(editor->senderClearButton()->isVisible());

    // Enter in the signature goes on to the message, which has no next field.
    QTest::keyClick(sender, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return message->hasFocus(); }));
    QTest::keyClicks(message, QStringLiteral("Hi"));
    EXPECT_EQ(record.editedTexts.last(), QStringLiteral("Bo|Hi"));
    EXPECT_TRUE(editor->messageClearButton()->isVisible());
    QTest::keyClick(message, Qt::Key_Return);
    EXPECT_TRUE(message->hasFocus());
    EXPECT_EQ(message->toPlainText(), QStringLiteral("Hi\n"));
    EXPECT_EQ(record.saves, 0);
}

// Clearing a field counts as an edit: the page sees the empty text exactly as a typed one.
struct ClearCase {
    const char *name;
    bool message;
};

class PosterTextEditorClearTest : public PosterTextEditorTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(PosterTextEditorClearTest, ClearingEmptiesTheFieldReportsOneEditAndHidesTheButton)
{
    useSkin("vesk");
    app::PosterTextEditor *editor = makeEditor(QStringLiteral("share"), false);
    show();
    editor->setExpanded(true);
    typeInto(GetParam().message ? static_cast<QWidget *>(message) : sender, QStringLiteral("xyz"));
    const int before = record.changes;
    QToolButton *clear = GetParam().message ? editor->messageClearButton() : editor->senderClearButton();
    ASSERT_TRUE(clear->isVisible());

    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(record.changes, before + 1);
    EXPECT_EQ(record.editedTexts.last(), QStringLiteral("|"));
    EXPECT_TRUE(sender->text().isEmpty());
    EXPECT_TRUE(message->toPlainText().isEmpty());
    EXPECT_FALSE(clear->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Fields, PosterTextEditorClearTest,
                         ::testing::Values(ClearCase{"signature", false}, ClearCase{"message", true}),
                         testsupport::ByName{});

TEST_F(PosterTextEditorTest, ResetLetsThePageSetItsTextsFirstAndReportsNoEdit)
{
    useSkin("mirrow");
    app::PosterTextEditor *editor = makeEditor(QStringLiteral("store_credit"), true, true);
    show();
    editor->setExpanded(true);
    typeInto(message, QStringLiteral("Typed"));
    const int edits = record.changes;
    ASSERT_TRUE(editor->messageClearButton()->isVisible());

    QTest::mouseClick(editor->resetButton(), Qt::LeftButton);
    EXPECT_EQ(record.resets, 1);
    EXPECT_EQ(record.changes, edits);
    // The editor shows what the page put back: an empty message has no clear button, the sender has one.
    EXPECT_FALSE(editor->messageClearButton()->isVisible());
    EXPECT_TRUE(editor->senderClearButton()->isVisible());

    // A card that arrives later sets the texts through the editor; that is no edit of the user's either.
    editor->setTexts(QStringLiteral("Card sender"), QStringLiteral("Card message"));
    EXPECT_EQ(record.changes, edits);
    EXPECT_EQ(message->toPlainText(), QStringLiteral("Card message"));
    EXPECT_TRUE(editor->messageClearButton()->isVisible());

    // A page may set the fields with their signals blocked; the clear buttons still follow once it has
    // told the editor about the change.
    {
        const QSignalBlocker quietMessage(message);
        const QSignalBlocker quietSender(sender);
        message->setPlainText(QString());
        sender->setText(QString());
    }
    editor->setSaveEnabled(false);
    EXPECT_FALSE(editor->messageClearButton()->isVisible());
    EXPECT_FALSE(editor->senderClearButton()->isVisible());
    EXPECT_EQ(record.changes, edits);
}

TEST_F(PosterTextEditorTest, SaveFollowsSaveEnabledAndOnlyTheGiftPosterHasIt)
{
    useSkin("mirrow");
    app::PosterTextEditor *gift = makeEditor(QStringLiteral("store_credit"), true, false);
    sender = new QLineEdit;
    message = new QPlainTextEdit;
    app::PosterTextEditor *share = makeEditor(QStringLiteral("share"), false, true);
    show();
    gift->setExpanded(true);
    share->setExpanded(true);

    ASSERT_NE(gift->saveButton(), nullptr);
    EXPECT_FALSE(gift->saveButton()->isEnabled());
    QTest::mouseClick(gift->saveButton(), Qt::LeftButton);
    EXPECT_EQ(record.saves, 0);
    gift->setSaveEnabled(true);
    QTest::mouseClick(gift->saveButton(), Qt::LeftButton);
    EXPECT_EQ(record.saves, 1);
    gift->setSaveEnabled(false);
    EXPECT_FALSE(gift->saveButton()->isEnabled());
    EXPECT_TRUE(gift->resetButton()->isEnabled());
    EXPECT_EQ(gift->saveButton()->text(), app::translate(QStringLiteral("save")));

    // Without a save the row holds only the reset, at its right end.
    EXPECT_EQ(share->saveButton(), nullptr);
    EXPECT_EQ(share->findChildren<QPushButton *>(QStringLiteral("posterTextSave")).size(), 0);
    const QRect reset = share->resetButton()->geometry();
    const QWidget *row = share->resetButton()->parentWidget();
    EXPECT_GT(reset.left(), row->width() / 2);
}

TEST_F(PosterTextEditorTest, TheMessageGrowsToFiveLinesThenScrolls)
{
    useSkin("mirrow");
    app::PosterTextEditor *editor = makeEditor(QStringLiteral("share"), false);
    show();
    editor->setExpanded(true);
    const int oneLine = message->height();
    typeInto(message, QStringLiteral("1"));
    for (int line = 2; line <= 5; ++line) {
        QTest::keyClick(message, Qt::Key_Return);
        QTest::keyClicks(message, QString::number(line));
    }
    QApplication::processEvents();
    const int fiveLines = message->height();
    EXPECT_GT(fiveLines, oneLine * 3);
    EXPECT_EQ(message->verticalScrollBar()->maximum(), 0);

    for (int line = 6; line <= 9; ++line) {
        QTest::keyClick(message, Qt::Key_Return);
        QTest::keyClicks(message, QString::number(line));
    }
    QApplication::processEvents();
    EXPECT_EQ(message->height(), fiveLines);
    EXPECT_GT(message->verticalScrollBar()->maximum(), 0);

    // The signature is one line of any length: it scrolls sideways and is never cut.
    typeInto(sender, QString(120, QLatin1Char('w')));
    EXPECT_EQ(sender->text().size(), 120);
}

// Every text comes from the poster's key chain of the editor's kind: the gift card's own key first (store
// credits only), then the kind's, then the shared one; the labels fall back to the shared key itself, the
// subtitle, hints and notes to nothing.
struct ChainCase {
    const char *name;
    const char *kind;
    app::TranslationTable server;
    QString title;
    QString signatureNote;
    // Empty: the built-in table's shared hint.
    QString messageHint;
};

class PosterTextEditorChainTest : public PosterTextEditorTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(PosterTextEditorChainTest, TextsFollowTheKindsKeyChain)
{
    const ChainCase &c = GetParam();
    useSkin("vesk");
    holdTexts(c.server);
    app::PosterTextEditor *editor = makeEditor(QString::fromLatin1(c.kind), true);
    show();
    editor->setExpanded(true);
    EXPECT_EQ(editor->titleLabel()->text(), c.title);
    auto *note = editor->findChild<QLabel *>(QStringLiteral("posterSignatureNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->isVisible(), !c.signatureNote.isEmpty());
    EXPECT_EQ(note->text(), c.signatureNote);
    EXPECT_EQ(message->placeholderText(),
              c.messageHint.isEmpty() ? app::translate(QStringLiteral("poster_placeholder_msg")) : c.messageHint);
}

const app::TranslationTable kChainTexts = {
    {QStringLiteral("gift_poster_personalize_title"), QStringLiteral("Gift title")},
    {QStringLiteral("store_credit_poster_personalize_title"), QStringLiteral("Credit title")},
    {QStringLiteral("share_poster_personalize_title"), QStringLiteral("Share title")},
    {QStringLiteral("gift_poster_signature_note"), QStringLiteral("Gift note")},
    {QStringLiteral("store_credit_poster_placeholder_msg"), QStringLiteral("Credit hint")},
    {QStringLiteral("share_poster_placeholder_msg"), QStringLiteral("Share hint")},
};

INSTANTIATE_TEST_SUITE_P(
    Kinds, PosterTextEditorChainTest,
    ::testing::Values(
        ChainCase{"gift_key_first", "store_credit", kChainTexts, QStringLiteral("Gift title"), QStringLiteral("Gift note"),
                  QStringLiteral("Credit hint")},
        // A share poster never reads a gift card's key.
        ChainCase{"share_skips_the_gift_keys", "share", kChainTexts, QStringLiteral("Share title"), QString(),
                  QStringLiteral("Share hint")},
        ChainCase{"kind_key_before_the_shared_one", "store_credit",
                  {{QStringLiteral("store_credit_poster_personalize_title"), QStringLiteral("Credit title")},
                   {QStringLiteral("poster_personalize_title"), QStringLiteral("Shared title")}},
                  QStringLiteral("Credit title"), QString(), QString()},
        ChainCase{"shared_key_last", "share", {{QStringLiteral("poster_personalize_title"), QStringLiteral("Shared title")}},
                  QStringLiteral("Shared title"), QString(), QString()}),
    testsupport::ByName{});

class PosterTextEditorLookTest : public PosterTextEditorTest, public ::testing::WithParamInterface<PosterSkin> {};

TEST_P(PosterTextEditorLookTest, OpenEditorScreenshot)
{
    useSkin(GetParam().appId);
    holdTexts({{QStringLiteral("gift_poster_signature_note"), QStringLiteral("Shown under your message on the poster")}});
    openWindow({420, 620});
    sender->setText(QStringLiteral("Alice"));
    message->setPlainText(QStringLiteral("A month of fast and private browsing, on me. Enjoy!"));
    app::PosterTextEditor *editor = makeEditor(QStringLiteral("store_credit"), true, true);
    auto *collapsedSender = new QLineEdit;
    auto *collapsed = new app::PosterTextEditor(collapsedSender, new QPlainTextEdit, [] {}, [] {}, {}, true,
                                                QStringLiteral("share"));
    column->addWidget(collapsed);
    show();
    editor->setExpanded(true);
    // The field fits its lines once the card's width is known, a turn of the event loop later.
    QTest::qWait(50);
    EXPECT_GE(message->height(), 2 * message->fontMetrics().lineSpacing());
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    EXPECT_TRUE(editor->senderClearButton()->isVisible());
    // Everything of the open card fits the card's width: nothing is cut at its right edge.
    EXPECT_LE(editor->resetButton()->mapTo(editor, QPoint(editor->resetButton()->width(), 0)).x(), editor->width());
    saveScreenshot(window.get(), QStringLiteral("poster-text-editor-%1").arg(QString::fromLatin1(GetParam().name)));
}

INSTANTIATE_TEST_SUITE_P(Skins, PosterTextEditorLookTest, ::testing::ValuesIn(kPosterSkins), posterSkinName);

}  // namespace
}  // namespace mirrow::test
