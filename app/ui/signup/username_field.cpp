/*
 * Builds the user-name entry from a line edit and a copy button, both handed to
 * textFieldDecoration, which returns the column callers lay out. The lower-casing is attached
 * while the edit is being built, so its textEdited handler runs ahead of those a caller connects
 * later. The copy button reads the edit at the moment of the click.
 */
#include "username_field.h"

#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "ui/shell/dialogs/clipboard.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/icon_engine.h"
#include "text/plain_text.h"

namespace mirrow::app {
namespace {

// The copy glyph of the icon font.
constexpr char32_t kCopyGlyph = 0xE190;
constexpr int kCopyIconSize = 20;

}  // namespace

void lowerCaseAsTyped(QLineEdit *field)
{
    // setText raises textChanged but not textEdited, so the rewrite below does not call this
    // handler again.
    QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString &text) {
        const QString lower = text.toLower();
        if (lower == text)
            return;
        // Read before setText, which drops the selection and moves the caret to the end.
        const int caret = field->cursorPosition();
        const int start = field->selectionStart();
        const int length = field->selectionLength();
        field->setText(lower);
        // The sign of the length puts the caret back on its side: with start 2, length 3 and the
        // caret at 2, setSelection(5, -3) selects the same three characters and leaves the caret
        // at 2.
        if (start >= 0 && length > 0)
            field->setSelection(caret == start ? start + length : start, caret == start ? -length : length);
        else
            field->setCursorPosition(caret);
    });
}

UsernameField buildUsernameField(const QString &hint, bool readOnly)
{
    UsernameField parts;
    parts.edit = new QLineEdit;
    parts.edit->setObjectName(QStringLiteral("username_field"));
    // A user name is no natural-language text: no autocorrection or predictions.
    parts.edit->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhPreferLowercase);
    lowerCaseAsTyped(parts.edit);

    parts.copy = new QToolButton;
    parts.copy->setObjectName(QStringLiteral("username_copy_button"));
    parts.copy->setAutoRaise(true);
    parts.copy->setCursor(Qt::PointingHandCursor);
    parts.copy->setToolTip(text::plainForRichSurface(translate(QStringLiteral("copy"))));
    parts.copy->setIcon(glyphIcon(kCopyGlyph, Skin::current().accent()));
    parts.copy->setIconSize(QSize(kCopyIconSize, kCopyIconSize));
    // Turns null if the edit is deleted before the button, and a click then does nothing.
    QPointer<QLineEdit> edit = parts.edit;
    QObject::connect(parts.copy, &QToolButton::clicked, parts.copy, [edit] {
        if (edit)
            detach(copyToClipboard(edit, edit->text(), edit->text()));
    });
    parts.view = textFieldDecoration(Skin::current(), parts.edit, hint, QString(), readOnly, parts.copy);
    return parts;
}

}  // namespace mirrow::app
