#pragma once

#include "contact_edit_section.h"
#include "ui/signup/phone_number_value.h"

namespace mirrow::app {

class PhoneInput;

// The account's phone number: the country and new number (the phone input) and the account password ask
// for a code sent to the new number; the code confirms the change, after which the login page remembers
// the account's name. The chosen country stays for as long as the page is open.
class PhoneEditSection : public ContactEditSection {
    Q_OBJECT
public:
    explicit PhoneEditSection(QWidget *parent = nullptr);

    PhoneInput *phoneInput() const { return m_input; }
    // The value the phone input last reported.
    const PhoneNumberValue &phoneValue() const { return m_value; }

    void sendPhoneChangeCode() { sendChangeCode(); }
    void confirmPhoneChange() { confirmChange(); }

protected:
    QString titleText() const override;
    QString descriptionText() const override;
    QWidget *firstField() const override;
    std::optional<QString> contactToSend() const override;
    void clearContactFields() override;
    void refreshContactFields() override;

private:
    PhoneInput *m_input;
    PhoneNumberValue m_value;
};

}  // namespace mirrow::app
