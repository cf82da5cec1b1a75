/*
 * Provides the dialogs of the account deletion flow: a confirmation that asks for a typed word,
 * and a loading overlay. The confirmation shares one flag between its text field and its confirm
 * guard; each edit updates the flag, the mismatch message and the colour of the button. The
 * overlay is shown and dismissed through a controller kept in the one KitDeletionUi object that
 * kitDeletionUi() hands out.
 */
#include "account_deletion_dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <memory>

#include "api/account/deletion_ui.h"
#include "widgets/html_content_view.h"
#include "core/i18n/locale_model.h"
#include "core/identity/device_context.h"
#include "dialogs/confirm_dialog.h"
#include "dialogs/loading_overlay.h"
#include "skin/skin.h"
#include "skin/theme.h"
#include "widgets/kit_helpers.h"

namespace mirrow::app {
namespace {

// The confirm label: red while the typed word matches, grey while it does not.
const QColor kConfirmActive = QColor::fromRgba(0xFFF44336);
const QColor kConfirmInactive = QColor::fromRgba(0xFF9E9E9E);
const QColor kMismatchRed = QColor::fromRgba(0xFFF44336);
// On a large screen the dialog keeps to a frame of this side.
constexpr int kLargeScreenSide = 415;  // px
constexpr int kTextPixels = 16;
constexpr int kGap = 12;  // px between the parts of the content

const QString kFieldName = QStringLiteral("delete_confirmation_field");

QWidget *paragraph(const QString &text, bool boldCentred)
{
    QWidget *label = serverTextView(text, boldCentred ? Qt::AlignCenter : Qt::AlignLeading | Qt::AlignTop, nullptr,
                                    htmlBodyStyle(QColor(Qt::black)));
    label->setFont(textFont(kTextPixels, boldCentred));
    label->setStyleSheet(QStringLiteral("color: black;"));
    return label;
}

QWidget *gap()
{
    auto *space = new QWidget;
    space->setFixedHeight(kGap);
    return space;
}

void colourConfirm(QAbstractButton *button, bool matched)
{
    // Only the label's colour changes; the rest of the dialog's button style stays.
    static const QRegularExpression labelColour(QStringLiteral("^QPushButton \\{ color: [^;]+;"));
    // The pattern is tied to the start of the sheet and ends at the first semicolon: in
    // "QPushButton { color: grey; padding: 4px; }" the colour is swapped and the padding stays. A
    // sheet that begins differently is left as it is.
    QString css = button->styleSheet();
    css.replace(labelColour, QStringLiteral("QPushButton { color: %1;").arg(cssColour(matched ? kConfirmActive : kConfirmInactive)));
    button->setStyleSheet(css);
}

class KitDeletionUi final : public AccountDeletionUi {
public:
    AsyncResult<QVariant> showConfirmation(QWidget *context) override
    {
        // Shared by the guard and the field: whether the typed text is the word.
        auto matched = std::make_shared<bool>(false);
        ConfirmDialogConfig config;
        config.title = translate(QStringLiteral("acc_deletion_title"));
        // The empty default makes an untranslated text come back empty, and the paragraph is then
        // left out together with its gap.
        const QString message = translate(QStringLiteral("acc_deletion_msg"), QString());
        if (!message.isEmpty())
            config.content << paragraph(message, true) << gap();
        const QString instruction = translate(QStringLiteral("confirm_delete_account_instruction"), QString());
        if (!instruction.isEmpty())
            config.content << paragraph(instruction, false) << gap();

        auto *field = new QLineEdit;
        field->setObjectName(kFieldName);
        field->setAccessibleName(kFieldName);
        QWidget *decorated = textFieldDecoration(Skin::current(), field, QString());
        config.content << decorated;
        QLabel *mismatch = plainLabel(translate(QStringLiteral("confirm_delete_account_error_msg")));
        mismatch->setObjectName(QStringLiteral("deletionMismatch"));
        mismatch->setWordWrap(true);
        mismatch->setFont(textFont(14));
        mismatch->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(kMismatchRed)));
        // Hidden at first, so that an untouched field does not already show an error.
        mismatch->hide();
        config.content << mismatch;

        config.confirmLabel = translate(QStringLiteral("delete"));
        // Grey matches the flag's initial false; colourConfirm() takes over from the first edit.
        config.confirmColor = kConfirmInactive;
        config.showCancel = true;
        // The guard reads the flag when it is called, not when the dialog is built, so it sees the
        // result of the latest edit.
        config.confirmGuard = [matched] { return *matched; };
        auto *dialog = new ConfirmDialog(std::move(config));
        dialog->setProperty("deletionConfirmation", true);
        if (DeviceContext::current().largeScreen)
            dialog->setMaximumSize(kLargeScreenSide, kLargeScreenSide);

        // The dialog is the context object, so the connection ends with it and the captured
        // pointers are not used afterwards.
        QObject::connect(field, &QLineEdit::textChanged, dialog, [dialog, mismatch, matched](const QString &text) {
            *matched = deletionWordMatches(text, translate(QStringLiteral("confirm_delete_account")));
            // A half-typed word shows the message, and clearing the field hides it again.
            mismatch->setVisible(!text.isEmpty() && !*matched);
            colourConfirm(dialog->confirmButton(), *matched);
        });
        // The keyboard's done action presses confirm, which the guard still checks.
        QObject::connect(field, &QLineEdit::returnPressed, dialog, [dialog] { dialog->confirmButton()->click(); });
        return showDialogLayer(context, dialog, {true, QStringLiteral("dialog")});
    }

    void showLoadingOverlay(QWidget *context) override
    {
        // Each showing gets a controller of its own, and the dismissal below acts on the latest
        // one.
        m_overlay = newLoadingOverlayController();
        // The app:: prefix is needed: inside the class the plain name finds the member function,
        // which hides the free one.
        app::showLoadingOverlay(m_overlay, context);
    }

    void dismissLoadingOverlay(QWidget *) override { app::dismissLoadingOverlay(m_overlay); }

private:
    // Set from the start, so a dismissal before any showing still has a controller to pass on.
    LoadingOverlayController m_overlay = newLoadingOverlayController();
};

}  // namespace

QLineEdit *deletionConfirmationField(const QWidget *dialog)
{
    // Gives null for a null dialog and for one without the field, so callers have to check the
    // result.
    return dialog ? dialog->findChild<QLineEdit *>(kFieldName) : nullptr;
}

AccountDeletionUi &kitDeletionUi()
{
    // Created on first use and kept until the program ends, so every caller shares the same
    // overlay state.
    static KitDeletionUi ui;
    return ui;
}

}  // namespace mirrow::app
