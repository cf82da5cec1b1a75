#pragma once

#include <QLocale>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "phone_number_value.h"

class QLineEdit;
class QToolButton;

namespace mirrow::app {

// The phone-number input of the sign-up and account pages: a country button (flag and dial code) that
// opens the country selector, and the number field, which holds the national part of the number. Every
// edit and every country choice goes through handlePhoneInputChange and is reported by valueChanged.
// Disabled, it only shows the number.
class PhoneInput : public QWidget {
    Q_OBJECT
public:
    // The longest number the field takes, in characters (E.164 allows 15 digits).
    static constexpr int kMaxNumberLength = 15;

    explicit PhoneInput(QWidget *parent = nullptr);

    // The countries the selector offers: `allowed` (every country when empty), listed ones first in their
    // order (compareCountriesByList).
    void setCountries(const QStringList &allowed);
    QStringList offeredCountries() const { return m_offered; }
    // Shows `value`: its country and the national part of its number. Reports nothing.
    void setValue(const PhoneNumberValue &value);
    PhoneNumberValue value() const { return m_value; }
    void setHint(const QString &hint);
    // The language of the selector's country names.
    void setNameLocale(const QLocale &locale) { m_nameLocale = locale; }

    // Opens the country selector over the page.
    void openCountrySelector();
    // What choosing a country in the selector does.
    void chooseCountry(const QString &isoCode);

    QLineEdit *numberField() const { return m_number; }
    QToolButton *countryButton() const { return m_country; }

signals:
    // A value the input reported, after the number field was brought to its national part.
    void valueChanged(const PhoneNumberValue &value);
    // Enter in the number field.
    void submitted();

private:
    void onEdited();
    void showCountry();

    QToolButton *m_country;
    QLineEdit *m_number;
    QStringList m_offered;
    PhoneNumberValue m_value;
    QLocale m_nameLocale;
};

// Brings `field` to the national part of `reported` when its text differs, keeping the caret after the same
// digit, then reports `reported`.
void handlePhoneInputChange(QLineEdit *field, const PhoneNumberValue &reported,
                            const std::function<void(const PhoneNumberValue &)> &report);

}  // namespace mirrow::app
