/*
 * Joins a line edit and an eye button and leaves the show-or-hide decision to the host. A click on
 * the eye only runs the host's callback; the text shows or hides once the host calls
 * `setShowPassword`. Construction, both setters and palette or language changes lead to `refresh`,
 * which derives the echo mode, input hints, icon and tooltip from `m_showPassword` and
 * `m_onToggle`.
 */
#include "password_field.h"

#include <QEvent>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/i18n/locale_model.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/icon_engine.h"
#include "text/plain_text.h"

namespace mirrow::app {
namespace {

// The glyphs of the system's Material Icons font: an open eye while the text shows, crossed out while hidden.
constexpr char32_t kEyeOpenGlyph = 0xE8F4;    // visibility
constexpr char32_t kEyeClosedGlyph = 0xE8F5;  // visibility_off
constexpr int kEyePixelSize = 22;
// A disabled eye is drawn at this alpha of the field's quiet colour.
constexpr int kDisabledEyeAlpha = 97;
// The bullet the text hides behind, whatever the style's own choice.
constexpr int kPasswordBullet = 0x2022;

QIcon eyeIcon(char32_t glyph, const QColor &colour) { return glyphIcon({IconFontFamily::MaterialIcons, glyph}, colour); }

}  // namespace

PasswordField::PasswordField(PasswordFieldOptions options, QWidget *parent)
    : QWidget(parent),
      m_edit(new QLineEdit),
      m_eye(new QToolButton),
      m_onSubmit(std::move(options.onSubmit)),
      m_onToggle(std::move(options.onToggle)),
      m_showPassword(options.showPassword)
{
    setObjectName(QStringLiteral("passwordFieldBox"));
    m_edit->setObjectName(QStringLiteral("password_field"));
    // The property takes the character as a decimal code, so 0x2022 goes in as 8226.
    m_edit->setStyleSheet(QStringLiteral("lineedit-password-character: %1;").arg(kPasswordBullet));
    m_eye->setObjectName(QStringLiteral("password_visibility_toggle"));
    // A click on the eye leaves the keyboard focus and the caret in the line edit.
    m_eye->setFocusPolicy(Qt::NoFocus);
    m_eye->setCursor(Qt::ArrowCursor);
    m_eye->setAutoRaise(true);
    m_eye->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 2px; }"));
    m_eye->setIconSize(QSize(kEyePixelSize, kEyePixelSize));

    const QString hint = translate(QStringLiteral("placeholder_pass"), QString());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(textFieldDecoration(Skin::current(), m_edit, hint, {}, false, m_eye));

    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        if (m_onSubmit)
            m_onSubmit();
    });
    // The member is read at click time, so `setOnToggle` can swap the action without reconnecting;
    // calling an empty `std::function` would throw, hence the check.
    connect(m_eye, &QToolButton::clicked, this, [this] {
        if (m_onToggle)
            m_onToggle();
    });
    // Needed before the field is first shown: a new QLineEdit echoes its text in the clear until
    // the mode is set.
    refresh();
}

QString PasswordField::text() const
{
    // The real text in either echo mode, never the bullets.
    return m_edit->text();
}

void PasswordField::setShowPassword(bool show)
{
    if (m_showPassword == show)
        return;
    m_showPassword = show;
    refresh();
}

void PasswordField::setOnToggle(std::function<void()> onToggle)
{
    m_onToggle = std::move(onToggle);
    // The eye's enabled state and colour depend on whether an action is set.
    refresh();
}

void PasswordField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The colour is drawn into the icon and the tip is stored already translated, so neither
    // follows such a change by itself.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange)
        refresh();
}

void PasswordField::refresh()
{
    m_edit->setEchoMode(m_showPassword ? QLineEdit::Normal : QLineEdit::Password);
    // Hidden text is never offered to prediction or kept by an input method.
    Qt::InputMethodHints hints = Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText;
    // The hints are built from scratch on each call, so these two disappear again when the text is
    // shown.
    if (!m_showPassword)
        hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData;
    m_edit->setInputMethodHints(hints);

    const bool enabled = bool(m_onToggle);
    m_eye->setEnabled(enabled);
    QColor colour = palette().color(QPalette::PlaceholderText);
    if (!enabled)
        colour.setAlpha(kDisabledEyeAlpha);
    m_eye->setIcon(eyeIcon(m_showPassword ? kEyeOpenGlyph : kEyeClosedGlyph, colour));
    m_eye->setProperty("eyeOpen", m_showPassword);
    const QString tip = translate(QStringLiteral("password_visiblility_toggle"));
    // Tooltips may interpret markup while the accessible name is plain text, so only the tooltip
    // gets the converted form.
    m_eye->setToolTip(text::plainForRichSurface(tip));
    m_eye->setAccessibleName(tip);
}

PasswordField *buildPasswordField(PasswordFieldOptions options, QWidget *parent)
{
    return new PasswordField(std::move(options), parent);
}

}  // namespace mirrow::app
