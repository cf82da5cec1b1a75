/*
 * Builds the typed confirmation for deleting an account and a plain implementation of the deletion
 * UI that shows it in router popups. Each edit of the field recomputes whether the word matches,
 * and that one flag drives the mismatch text, the button colour and whether a click on confirm
 * counts. The dialog only emits its result; the popup code turns it into the value the router
 * closes with. The plain UI is one shared object, so its overlay state is common to all callers.
 */
#include "deletion_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/i18n/locale_model.h"
#include "core/router/router.h"

namespace mirrow::app {
namespace {

// The confirm button's colours: red while the word matches, grey while it does not.
const QString kConfirmActive = QStringLiteral("#F44336");
const QString kConfirmInactive = QStringLiteral("#9E9E9E");
// The largest the dialog grows on a large screen.
constexpr int kDialogMaxSide = 415;

// One flag sets both weight and alignment: the message is bold and centred, the instruction plain
// and at the leading edge.
QLabel *textLabel(const QString &text, bool boldCentred, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    // These stand-in popups show every text as it is written: markup would make the label load files.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setAlignment(boldCentred ? Qt::AlignCenter : Qt::AlignLeading);
    if (boldCentred)
        label->setStyleSheet(QStringLiteral("font-weight: 700;"));
    return label;
}

void styleConfirm(QPushButton *button, bool active)
{
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; padding: 6px 16px; }")
                              .arg(active ? kConfirmActive : kConfirmInactive));
}

// Plain popups laid over the root navigator: the confirmation and a busy label that only closes itself.
class PlainDeletionUi final : public AccountDeletionUi {
public:
    AsyncResult<QVariant> showConfirmation(QWidget *context) override
    {
        Router *router = Router::of(context);
        // With no router there is nowhere to show the popup, so the result is resolved at once
        // with an invalid QVariant, which callers read as not confirmed.
        if (!router) {
            AsyncResult<QVariant> none;
            none.resolve(QVariant());
            return none;
        }
        auto *frame = new QFrame;
        frame->setObjectName(QStringLiteral("deletionConfirmDialog"));
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setAutoFillBackground(true);
        frame->setMaximumSize(kDialogMaxSide, kDialogMaxSide);
        auto *layout = new QVBoxLayout(frame);
        DeletionConfirmDialog *dialog = buildDeletionConfirmDialog(frame);
        layout->addWidget(dialog);
        // The frame is the connection's context object, so the connection ends with it and the
        // captured frame pointer is not used after its destruction. The router can go away
        // separately and is therefore held weakly.
        QObject::connect(dialog, &DeletionConfirmDialog::finished, frame,
                         [router = QPointer<Router>(router), frame](bool confirmed) {
                             if (router)
                                 router->closePopup(frame, confirmed ? QVariant(true) : QVariant());
                         });
        return router->showPopup(frame, {QStringLiteral("dialog"), true});
    }

    void showLoadingOverlay(QWidget *context) override
    {
        Router *router = Router::of(context);
        // A second request while an overlay is up is ignored, so a single dismissal is enough
        // however often it was asked for. The weak pointer empties itself if the overlay is
        // destroyed elsewhere, and a later request can then show a new one.
        if (!router || m_overlay)
            return;
        auto *overlay = new QLabel(translate(QStringLiteral("loading")));
        overlay->setTextFormat(Qt::PlainText);
        overlay->setObjectName(QStringLiteral("loadingOverlay"));
        overlay->setAlignment(Qt::AlignCenter);
        overlay->setAutoFillBackground(true);
        m_overlay = overlay;
        m_router = router;
        router->showPopup(overlay, {QStringLiteral("loading"), false});
    }

    // Uses the router remembered when the overlay was shown, not the context, so it still works
    // when the asking widget is gone. Calling it with no overlay up does nothing.
    void dismissLoadingOverlay(QWidget *) override
    {
        if (m_overlay && m_router)
            m_router->closePopup(m_overlay, QVariant());
        m_overlay = nullptr;
    }

private:
    QPointer<QWidget> m_overlay;
    QPointer<Router> m_router;
};

}  // namespace

// Trims and lowercases both sides: " DELETE " matches "delete", but "de lete" does not, because
// inner spaces count.
bool deletionWordMatches(const QString &typed, const QString &word)
{
    return typed.trimmed().toLower() == word.trimmed().toLower();
}

DeletionConfirmDialog::DeletionConfirmDialog(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("deletionConfirm"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(translate(QStringLiteral("acc_deletion_title")), this);
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 16px;"));
    layout->addWidget(title);

    // The fallback is an empty text, and an empty text adds no label, so the layout has no blank
    // row.
    const QString message = translate(QStringLiteral("acc_deletion_msg"), QString());
    if (!message.isEmpty())
        layout->addWidget(textLabel(message, true, this));
    const QString instruction = translate(QStringLiteral("confirm_delete_account_instruction"), QString());
    if (!instruction.isEmpty())
        layout->addWidget(textLabel(instruction, false, this));

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("delete_confirmation_field"));
    m_field->setAccessibleName(QStringLiteral("delete_confirmation_field"));
    layout->addWidget(m_field);

    m_mismatch = new QLabel(translate(QStringLiteral("confirm_delete_account_error_msg")), this);
    m_mismatch->setTextFormat(Qt::PlainText);
    m_mismatch->setObjectName(QStringLiteral("deletionMismatch"));
    m_mismatch->setWordWrap(true);
    m_mismatch->setStyleSheet(QStringLiteral("color: #F44336;"));
    m_mismatch->hide();
    layout->addWidget(m_mismatch);

    auto *buttons = new QHBoxLayout;
    m_cancel = new QPushButton(translate(QStringLiteral("cancel")), this);
    m_cancel->setObjectName(QStringLiteral("dialogCancel"));
    m_confirm = new QPushButton(translate(QStringLiteral("delete")), this);
    m_confirm->setObjectName(QStringLiteral("dialogConfirm"));
    m_confirm->setAccessibleName(translate(QStringLiteral("delete")));
    styleConfirm(m_confirm, false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);

    // Connected after all the widgets exist, because the handler uses the mismatch label and the
    // confirm button as well as the field.
    connect(m_field, &QLineEdit::textChanged, this, &DeletionConfirmDialog::onTextChanged);
    // The keyboard's done action presses the confirm button, which the guard below still checks.
    connect(m_field, &QLineEdit::returnPressed, m_confirm, &QPushButton::click);
    connect(m_cancel, &QPushButton::clicked, this, [this] { emit finished(false); });
    // The button only looks inactive and still receives clicks, so this check is what holds back a
    // deletion while the word does not match.
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (m_matched)
            emit finished(true);
    });
}

void DeletionConfirmDialog::onTextChanged(const QString &text)
{
    m_matched = deletionWordMatches(text, translate(QStringLiteral("confirm_delete_account")));
    // An empty field shows no error, though confirming stays blocked. With the word "delete",
    // typing "del" shows the error and keeps the button grey; completing the word hides it and
    // turns the button red.
    m_mismatch->setVisible(!text.isEmpty() && !m_matched);
    styleConfirm(m_confirm, m_matched);
}

DeletionConfirmDialog *buildDeletionConfirmDialog(QWidget *parent) { return new DeletionConfirmDialog(parent); }

// Created on the first call and then kept, so an overlay shown through one call can be dismissed
// through another.
AccountDeletionUi &plainAccountDeletionUi()
{
    static PlainDeletionUi ui;
    return ui;
}

}  // namespace mirrow::app
