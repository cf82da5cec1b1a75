/*
 * Keeps one phone value in step with a country button and a number field. Typing and choosing a
 * country both read the field's text against a country, then pass the result through
 * handlePhoneInputChange, which corrects the field before the value is stored and emitted.
 * setValue writes the widgets directly and emits nothing. The country in the stored value decides
 * how the next edit is read.
 */
#include "phone_input.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <algorithm>

#include "phone_country_dialog.h"
#include "ui/shell/dialogs/dialog_layer.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/icon_engine.h"

namespace mirrow::app {
namespace {

constexpr QSize kButtonFlagSize{24, 18};
constexpr int kInputTextSize = 16;
constexpr int kInputGap = 8;

}  // namespace

PhoneInput::PhoneInput(QWidget *parent)
    : QWidget(parent), m_country(new QToolButton(this)), m_number(new QLineEdit), m_nameLocale(QLocale())
{
    setObjectName(QStringLiteral("phone_field"));
    m_country->setObjectName(QStringLiteral("phoneCountryButton"));
    m_country->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_country->setIconSize(kButtonFlagSize);
    m_country->setCursor(Qt::PointingHandCursor);
    m_country->setFont(textFont(kInputTextSize));
    m_country->setAutoRaise(true);
    m_number->setObjectName(QStringLiteral("phoneNumberField"));
    m_number->setMaxLength(kMaxNumberLength);
    m_number->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_number->setFont(textFont(kInputTextSize));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kInputGap);
    row->addWidget(m_country, 0, Qt::AlignTop);
    row->addWidget(textFieldDecoration(Skin::current(), m_number, QString()), 1);
    setFocusProxy(m_number);

    connect(m_country, &QToolButton::clicked, this, &PhoneInput::openCountrySelector);
    // textEdited fires for the user's edits only, not for setText. With textChanged, setValue
    // would report a value and each correction of the field would call onEdited again.
    connect(m_number, &QLineEdit::textEdited, this, &PhoneInput::onEdited);
    connect(m_number, &QLineEdit::returnPressed, this, &PhoneInput::submitted);
    // Offers every known country until a caller narrows the list.
    setCountries({});
}

void PhoneInput::setCountries(const QStringList &allowed)
{
    QList<PhoneCountry> countries;
    if (allowed.isEmpty()) {
        countries = phoneCountries();
    } else {
        // Codes the phone library does not know are dropped. Without the library that is all of
        // them, and the selector has no rows.
        for (const QString &code : allowed)
            if (const QString dialCode = dialCodeOfCountry(code); !dialCode.isEmpty())
                countries.append({code.toUpper(), dialCode});
    }
    // A stable sort leaves countries that compare as equal in the order they were collected above.
    std::stable_sort(countries.begin(), countries.end(), [&](const PhoneCountry &a, const PhoneCountry &b) {
        return compareCountriesByList(a, b, allowed) < 0;
    });
    m_offered.clear();
    for (const PhoneCountry &country : countries)
        m_offered.append(country.isoCode);
}

void PhoneInput::setValue(const PhoneNumberValue &value)
{
    m_value = value;
    // A value may come with a country but no dial code; it is filled in here so that the button
    // can show it.
    if (m_value.dialCode.isEmpty())
        m_value.dialCode = dialCodeOfCountry(m_value.isoCode);
    m_number->setText(value.hasNumber() ? value.nationalPart() : QString());
    showCountry();
}

void PhoneInput::setHint(const QString &hint)
{
    m_number->setPlaceholderText(hint);
    m_number->setAccessibleName(hint);
}

void PhoneInput::openCountrySelector()
{
    // The selector gets copies of the list and the language as they are now; a later setCountries
    // shows only when it is opened again.
    auto *dialog = new PhoneCountryDialog(m_offered, m_nameLocale);
    connect(dialog, &PhoneCountryDialog::countryChosen, this, &PhoneInput::chooseCountry);
    showDialogLayer(this, dialog);
    dialog->searchField()->setFocus();
}

void PhoneInput::chooseCountry(const QString &isoCode)
{
    // A choice that arrives while the input is disabled changes nothing.
    if (!isEnabled())
        return;
    // The new country is stored and shown first, then the text already in the field is read again
    // as a number of that country. So a change of country reports a value even though no digit was
    // typed.
    m_value = PhoneNumberValue::ofCountry(isoCode);
    showCountry();
    handlePhoneInputChange(m_number, phoneValueOfTyped(isoCode, m_number->text()), [this](const PhoneNumberValue &value) {
        m_value = value;
        emit valueChanged(value);
    });
}

void PhoneInput::onEdited()
{
    handlePhoneInputChange(m_number, phoneValueOfTyped(m_value.isoCode, m_number->text()),
                           [this](const PhoneNumberValue &value) {
                               m_value = value;
                               emit valueChanged(value);
                           });
}

void PhoneInput::showCountry()
{
    // A country without a known dial code shows its ISO code, so the button is not left blank.
    m_country->setText(m_value.dialCode.isEmpty() ? m_value.isoCode : m_value.dialCode);
    m_country->setAccessibleName(m_value.isoCode);
    const QPixmap picture = phoneCountryFlag(m_value.isoCode, devicePixelRatioF());
    m_country->setIcon(pictureIcon(picture));
}

void handlePhoneInputChange(QLineEdit *field, const PhoneNumberValue &reported,
                            const std::function<void(const PhoneNumberValue &)> &report)
{
    // The field is corrected before the report, so a receiver that looks at it sees the text that
    // belongs to the value. Either argument may be null, and that step is skipped.
    if (field) {
        if (const auto corrected = correctedPhoneField(field->text(), field->cursorPosition(), reported)) {
            // setText moves the caret to the end, so the caret has to be set afterwards.
            field->setText(corrected->text);
            field->setCursorPosition(corrected->caret);
        }
    }
    if (report)
        report(reported);
}

}  // namespace mirrow::app
