#include "kit_helpers.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/shell/skin/theme.h"

namespace mirrow::app {

void clearLayout(QLayout *layout, bool later)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            if (later) {
                widget->hide();
                widget->deleteLater();
            } else {
                delete widget;
            }
        } else if (QLayout *inner = item->layout()) {
            clearLayout(inner, later);
        }
        delete item;
    }
}
namespace {
constexpr int kDividerIndent = 16;
constexpr int kColumnInset = 16;
constexpr int kErrorTextSize = 12;
}  // namespace

QWidget *textFieldDecoration(const Skin &, QLineEdit *field, const QString &hint, const QString &errorText, bool readOnly,
                             QWidget *suffix)
{
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("textFieldColumn"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    field->setParent(column);
    field->setPlaceholderText(hint);
    if (field->accessibleName().isEmpty())
        field->setAccessibleName(hint);
    field->setReadOnly(readOnly);
    setKitRole(field, "textField");
    if (suffix) {
        // The suffix sits inside the field's box, at its end; the text stops before it.
        auto *inner = new QHBoxLayout(field);
        inner->setContentsMargins(0, 0, 4, 0);
        inner->addStretch(1);
        suffix->setParent(field);
        inner->addWidget(suffix);
        field->setTextMargins(0, 0, suffix->sizeHint().width() + 4, 0);
    }
    layout->addWidget(field);
    if (!errorText.isEmpty()) {
        QLabel *error = plainLabel(errorText, column);
        error->setObjectName(QStringLiteral("fieldError"));
        error->setWordWrap(true);
        error->setFont(textFont(kErrorTextSize));
        setKitRole(error, "fieldError");
        layout->addWidget(error);
    }
    return column;
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The format first: a text given before it would already be taken for markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QLabel *plainLabel(QWidget *parent) { return plainLabel(QString(), parent); }

QLabel *headingLabel(const QString &text, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    label->setWordWrap(true);
    setKitRole(label, "heading");
    return label;
}

QWidget *insetDivider(QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("insetDivider"));
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(kDividerIndent, 0, kDividerIndent, 0);
    auto *line = new QFrame(holder);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background-color: %1; border: none;").arg(cssColour(kDividerColour)));
    row->addWidget(line);
    return holder;
}

QWidget *paddedColumn(const QList<QWidget *> &children, QWidget *parent)
{
    auto *column = new QWidget(parent);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(kColumnInset, kColumnInset, kColumnInset, kColumnInset);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    for (QWidget *child : children)
        layout->addWidget(child, 0, Qt::AlignLeft);
    return column;
}

QWidget *emptyImageErrorView(QWidget *parent)
{
    auto *empty = new QWidget(parent);
    empty->setObjectName(QStringLiteral("emptyImageErrorView"));
    empty->setFixedSize(0, 0);
    return empty;
}

}  // namespace mirrow::app
