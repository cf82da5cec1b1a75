/*
 * Supplies the e-mail part of the contact change: two address fields, their error texts and the
 * values to send. Editing a field switches on its validation flag and calls refresh(), which
 * reaches refreshContactFields() to work out both errors anew. Enter leads from the first field to
 * the second and on to the password, while sending and confirming stay with the base class.
 */
#include "email_edit_section.h"

#include <QLineEdit>

#include "api/auth/credential_rules.h"
#include "core/i18n/locale_model.h"
#include "ui/signin/email_completion_field.h"

namespace mirrow::app {

EmailEditSection::EmailEditSection(QWidget *parent) : ContactEditSection(kEmailKind, parent)
{
    setObjectName(QStringLiteral("emailEditSection"));

    EmailCompletionFieldOptions first;
    first.onChanged = [this](const QString &) {
        m_validateNew = true;
        refresh();
    };
    first.onSubmit = [this](const QString &submitted) {
        // The focus moves on only if the submitted text is what the field holds now; otherwise it
        // stays here.
        if (submitted == m_newEmail->text())
            m_confirmEmail->lineEdit()->setFocus(Qt::OtherFocusReason);
    };
    m_newEmail = new EmailCompletionField(std::move(first));
    addContactField(m_newEmail);

    EmailCompletionFieldOptions second;
    second.onChanged = [this](const QString &) {
        m_validateConfirm = true;
        refresh();
    };
    second.onSubmit = [this](const QString &) { focusPassword(); };
    m_confirmEmail = new EmailCompletionField(std::move(second));
    addContactField(m_confirmEmail);

    // Has to follow the creation of both fields, since refreshContactFields() uses the two of
    // them.
    refresh();
}

QString EmailEditSection::titleText() const
{
    return translateFirst({QStringLiteral("email_address"), QStringLiteral("email")});
}

QString EmailEditSection::descriptionText() const { return translate(QStringLiteral("email_edit_desc")); }

QWidget *EmailEditSection::firstField() const { return m_newEmail->lineEdit(); }

std::optional<QString> EmailEditSection::contactToSend() const { return m_newEmail->text().trimmed(); }

// Holds a value even when the field is empty, unlike the base class's nullopt, which stands for a
// contact without a repeated entry.
std::optional<QString> EmailEditSection::confirmContactToSend() const { return m_confirmEmail->text().trimmed(); }

void EmailEditSection::clearContactFields()
{
    // The texts are emptied before the flags are reset, so a change callback that runs during
    // setText() cannot leave validation switched on.
    m_newEmail->setText(QString());
    m_confirmEmail->setText(QString());
    // Emptying the fields counts as no edit.
    m_validateNew = false;
    m_validateConfirm = false;
}

// Both errors are worked out on each refresh, so changing the first address after the second was
// typed can raise or clear the mismatch on the second. A field not edited yet shows no error, even
// while empty.
void EmailEditSection::refreshContactFields()
{
    m_newEmail->lineEdit()->setPlaceholderText(
        translateFirst({QStringLiteral("placeholder_email_new"), QStringLiteral("placeholder_email")}, QString()));
    m_confirmEmail->lineEdit()->setPlaceholderText(
        translateFirst({QStringLiteral("placeholder_email_new_confirm"), QStringLiteral("placeholder_email_confirm")}, QString()));
    const bool badAddress = m_validateNew && !isEmailAddress(m_newEmail->text());
    m_newEmail->setErrorText(badAddress ? translate(QStringLiteral("email_invalid")) : QString());
    // Compared as typed: the code request itself ignores white space at the ends.
    const bool mismatch = m_validateConfirm && m_confirmEmail->text() != m_newEmail->text();
    m_confirmEmail->setErrorText(mismatch ? translate(QStringLiteral("email_mismatch")) : QString());
}

}  // namespace mirrow::app
