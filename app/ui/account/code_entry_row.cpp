/*
 * Lays out the code field, the hint and the resend button, and passes Enter and clicks on as
 * signals without acting on them. The row keeps no countdown of its own: its owner calls refresh
 * with the seconds left, and that one value decides the resend button's label, state and colour.
 * The constructor sets no texts, so refresh has to run before the row is shown.
 */
#include "code_entry_row.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/i18n/locale_model.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/kit_helpers.h"

namespace mirrow::app {
namespace {

constexpr int kHintSize = 13;
constexpr int kResendSize = 14;

}  // namespace

CodeEntryRow::CodeEntryRow(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    m_code = new QLineEdit;
    m_code->setObjectName(QStringLiteral("verification_code_field"));
    // The pattern also accepts an empty field and sets no length limit. Enter is reported only for
    // accepted text, so an empty field submits too and the receiver must cope with an empty code.
    m_code->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_code));
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(m_code, &QLineEdit::returnPressed, this, &CodeEntryRow::submitted);
    column->addWidget(textFieldDecoration(Skin::current(), m_code, QString()));

    m_notReceived = new QLabel(this);
    m_notReceived->setObjectName(QStringLiteral("codeNotReceived"));
    m_notReceived->setTextFormat(Qt::PlainText);
    m_notReceived->setWordWrap(true);
    m_notReceived->setFont(textFont(kHintSize));
    m_notReceived->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(Skin::current().textColour())));
    column->addWidget(m_notReceived);

    m_resend = new QPushButton(this);
    m_resend->setObjectName(QStringLiteral("resendCode"));
    m_resend->setFlat(true);
    m_resend->setFont(textFont(kResendSize, true));
    m_resend->setCursor(Qt::PointingHandCursor);
    connect(m_resend, &QPushButton::clicked, this, &CodeEntryRow::resendPressed);
    column->addWidget(m_resend, 0, Qt::AlignLeft);
}

QString CodeEntryRow::resendLabel(int secondsLeft)
{
    // Zero and negative values both give the resend text; 42 gives "42" followed directly by the
    // translated unit.
    if (secondsLeft < 1)
        return translate(QStringLiteral("code_resend"));
    return QString::number(secondsLeft) + translate(QStringLiteral("second_unit"));
}

void CodeEntryRow::refresh(int secondsLeft)
{
    const QString hint = translateFirst({QStringLiteral("placeholder_verification_code"), QStringLiteral("verification_code")}, QString());
    m_code->setPlaceholderText(hint);
    m_code->setAccessibleName(hint);
    m_notReceived->setText(translate(QStringLiteral("code_not_receive")));

    // Uses the same limit as resendLabel, so label and state agree: at 1 the button shows the
    // seconds and is disabled, at 0 it offers the resend and is enabled.
    const bool enabled = secondsLeft < 1;
    m_resend->setText(resendLabel(secondsLeft));
    m_resend->setAccessibleName(m_resend->text());
    m_resend->setEnabled(enabled);
    const Skin &skin = Skin::current();
    // Set again on each call because the colour depends on the state: the accent when it can be
    // pressed, the text colour while waiting.
    m_resend->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;padding:2px 0;text-align:left;color:%1;}")
                                .arg(cssColour(enabled ? skin.accent() : skin.textColour())));
}

}  // namespace mirrow::app
