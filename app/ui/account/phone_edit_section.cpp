/*
 * Supplies the phone part of the contact change: one input for country and number, whose latest
 * value is mirrored in m_value. The base class takes the contact from that mirror through
 * contactToSend(), and Enter in the input moves on to the password field.
 */
#include "phone_edit_section.h"

#include <QLineEdit>

#include "api/auth/credential_rules.h"
#include "core/i18n/locale_model.h"
#include "ui/signup/phone_input.h"

namespace mirrow::app {

PhoneEditSection::PhoneEditSection(QWidget *parent) : ContactEditSection(kPhoneKind, parent)
{
    setObjectName(QStringLiteral("phoneEditSection"));
    m_input = new PhoneInput;
    m_input->setObjectName(QStringLiteral("phone_field"));
    // The offered countries, and a preselected country among them (else the first one, no number).
    const QStringList countries = allowedPhoneCountries();
    m_input->setCountries(countries);
    m_value = restrictedToCountries(PhoneNumberValue::ofCountry(defaultPhoneIsoCode()), countries);
    m_input->setValue(m_value);
    // Connected after the initial setValue(), so the starting value is assigned to m_value
    // directly and later edits arrive through the signal. No refresh is needed, as
    // refreshContactFields() shows nothing that depends on the number.
    connect(m_input, &PhoneInput::valueChanged, this, [this](const PhoneNumberValue &value) { m_value = value; });
    connect(m_input, &PhoneInput::submitted, this, &PhoneEditSection::focusPassword);
    addContactField(m_input);
    refresh();
}

QString PhoneEditSection::titleText() const { return translate(QStringLiteral("phone_number")); }

QString PhoneEditSection::descriptionText() const { return translate(QStringLiteral("phone_edit_desc")); }

QWidget *PhoneEditSection::firstField() const { return m_input->numberField(); }

// Passes on what accountText() gives. confirmContactToSend() is not overridden, so no repeated
// entry goes with a phone number.
std::optional<QString> PhoneEditSection::contactToSend() const { return m_value.accountText(); }

void PhoneEditSection::clearContactFields()
{
    // The chosen country stays; the number goes.
    m_value = PhoneNumberValue::ofCountry(m_value.isoCode);
    // m_value was already replaced above, so the mirror and the input agree whether or not
    // setValue() emits valueChanged.
    m_input->setValue(m_value);
}

void PhoneEditSection::refreshContactFields()
{
    m_input->setHint(translateFirst({QStringLiteral("placeholder_phone_new"), QStringLiteral("placeholder_phone")}, QString()));
    // Set on each refresh so that the input follows a change of the interface language.
    m_input->setNameLocale(LocaleModel::instance().localeOf());
}

}  // namespace mirrow::app
