#pragma once

#include <QLabel>
#include <QList>
#include <QStringList>
#include <QWidget>

#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/dialog_layer.h"
#include "ui/shell/widgets/html_content_view.h"

namespace mirrow::test {

// The app dialogs shown in `window` now, oldest first (a closed one lingers until deleted).
inline QList<app::AppDialog *> openDialogs(QWidget *window)
{
    QList<app::AppDialog *> open;
    for (app::AppDialog *dialog : window->findChildren<app::AppDialog *>())
        if (app::isInOpenDialogLayer(dialog))
            open.append(dialog);
    return open;
}

// The texts of a dialog's paragraphs, in order, as a user reads them: a plain one as written, an HTML one
// without its markup.
inline QStringList dialogParagraphTexts(const QWidget *dialog)
{
    QStringList texts;
    if (!dialog)
        return texts;
    for (QWidget *view : dialog->findChildren<QWidget *>(QStringLiteral("dialogParagraph"))) {
        if (auto *label = qobject_cast<QLabel *>(view))
            texts.append(label->text());
        else if (auto *html = qobject_cast<app::HtmlContentView *>(view))
            texts.append(html->toPlainText());
    }
    return texts;
}

}  // namespace mirrow::test
