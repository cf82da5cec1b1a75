#pragma once

#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

#include "ui/shell/widgets/html_content_view.h"

namespace mirrow::test {

// The labels under `root` (its window and everything in it) that would read their text as markup: in
// automatic or rich mode, and not part of the app's one HTML view. A label that only shows a picture has no
// text to read.
inline QList<QLabel *> markupLabels(QWidget *root)
{
    QList<QLabel *> found;
    if (!root)
        return found;
    QWidget *window = root->window();
    QList<QLabel *> labels = window->findChildren<QLabel *>();
    if (auto *self = qobject_cast<QLabel *>(window))
        labels.prepend(self);
    for (QLabel *label : labels) {
        if (label->textFormat() == Qt::PlainText)
            continue;
        if (label->text().isEmpty() && !label->pixmap().isNull())
            continue;
        bool insideHtmlView = false;
        for (QWidget *up = label->parentWidget(); up && !insideHtmlView; up = up->parentWidget())
            insideHtmlView = qobject_cast<app::HtmlContentView *>(up) != nullptr;
        if (!insideHtmlView)
            found.append(label);
    }
    return found;
}

// Fails the running test for every label under `root` that would read its text as markup.
inline void expectPlainTextLabels(QWidget *root, const QString &where)
{
    for (QLabel *label : markupLabels(root))
        ADD_FAILURE() << "label \"" << label->objectName().toStdString() << "\" ("
                      << label->metaObject()->className() << ", parent "
                      << (label->parentWidget() ? label->parentWidget()->objectName().toStdString() : std::string("none"))
                      << ") reads its text as markup in " << where.toStdString() << ": \""
                      << label->text().left(80).toStdString() << "\"";
}

}  // namespace mirrow::test
