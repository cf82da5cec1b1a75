#include "kit_helpers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabBar>
#include <QVBoxLayout>

#include "core/i18n/locale_model.h"
#include "ui/shell/skin/button_styles.h"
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
void setOwnStyleSheet(QWidget *widget, const QString &sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

bool isKeyboardFocusReason(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

namespace {
constexpr int kDividerIndent = 16;
constexpr int kColumnInset = 16;
constexpr int kErrorTextSize = 12;
// No name, address, password or code comes near this; a paste of more is cut here and the field says why.
constexpr int kTextFieldMaxLength = 256;
// The largest a field is given unless it sets a smaller one itself.
constexpr int kUnsetMaxLength = 32767;

// Keeps a field's hint in the kit's grey: a style sheet with a text colour anywhere above the field would
// otherwise make the hint a paler copy of that colour at every polish.
class GreyHint final : public QObject {
public:
    explicit GreyHint(QLineEdit *field) : QObject(field) { field->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Polish || type == QEvent::StyleChange || type == QEvent::PaletteChange)
            apply(static_cast<QLineEdit *>(watched));
        return false;
    }
    static void apply(QLineEdit *field)
    {
        if (field->palette().color(QPalette::PlaceholderText) == kMaterialGrey)
            return;
        QPalette palette = field->palette();
        palette.setColor(QPalette::PlaceholderText, kMaterialGrey);
        field->setPalette(palette);
    }
};

QLabel *errorLine(const QString &text, const QString &name, QWidget *parent)
{
    QLabel *error = plainLabel(text, parent);
    error->setObjectName(name);
    error->setWordWrap(true);
    error->setFont(textFont(kErrorTextSize));
    setKitRole(error, "fieldError");
    return error;
}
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
    // Typed text black, the hint the kit's grey, so a hint never reads as input (a field whose text takes
    // another colour sets its palette's Text after this).
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::PlaceholderText, kMaterialGrey);
    field->setPalette(palette);
    new GreyHint(field);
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
    if (!errorText.isEmpty())
        layout->addWidget(errorLine(errorText, QStringLiteral("fieldError"), column));
    if (field->maxLength() == kUnsetMaxLength)
        field->setMaxLength(kTextFieldMaxLength);
    QLabel *tooLong = errorLine(translate(QStringLiteral("text_too_long"), std::nullopt,
                                          {{QStringLiteral("max"), QString::number(field->maxLength())}}),
                                QStringLiteral("fieldTooLong"), column);
    tooLong->hide();
    layout->addWidget(tooLong);
    // The field holds no more than its cap: a text that reaches it (a long paste, cut there) says so.
    QObject::connect(field, &QLineEdit::textChanged, tooLong, [field, tooLong](const QString &text) {
        tooLong->setVisible(!field->isReadOnly() && text.size() >= field->maxLength());
    });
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

QTabBar *pageTabBar(const Skin &skin, const QStringList &labels, QWidget *parent)
{
    auto *tabs = new QTabBar(parent);
    for (const QString &label : labels)
        tabs->addTab(label);
    tabs->setExpanding(true);
    tabs->setDrawBase(false);
    tabs->setStyleSheet(QStringLiteral("QTabBar::tab { color: %1; padding: 8px; font-weight: bold; }"
                                       "QTabBar::tab:selected { color: %2; border-bottom: 3px solid %2; }")
                            .arg(cssColour(skin.textColour()), cssColour(skin.accent())));
    return tabs;
}

QProgressBar *thinProgressBar(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setFixedHeight(3);
    bar->setTextVisible(false);
    return bar;
}

}  // namespace mirrow::app
