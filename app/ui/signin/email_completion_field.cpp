/*
 * Completes the domain of an e-mail address while it is typed. Each edit by the user recomputes
 * the matching domains and shows, refills or hides a list that floats in the window under the
 * field. An event filter on the line edit steers that list with the keys, so the focus stays in
 * the field. Taking an option and submitting both end in completed(), but the submit callback runs
 * only when no list is showing.
 */
#include "email_completion_field.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/config/remote_config.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/kit_helpers.h"

namespace mirrow::app {
namespace {

// Offered until the configuration names the domains of its own.
const QStringList kBuiltInEmailDomains = {
    QStringLiteral("@gmail.com"),   QStringLiteral("@outlook.com"), QStringLiteral("@yahoo.com"),
    QStringLiteral("@hotmail.com"), QStringLiteral("@icloud.com"),
};

// The list stays small under the field and scrolls when longer.
constexpr int kListMaxWidth = 150;
constexpr int kListMaxHeight = 112;
constexpr int kListGap = 2;
constexpr int kFieldErrorSize = 12;

}  // namespace

QStringList emailDomainSuggestions()
{
    const std::optional<QString> configured = RemoteConfig::instance().value(QStringLiteral("email_whitelist"));
    if (!configured)
        return kBuiltInEmailDomains;
    // The value may come wrapped as a pattern group, "@(a.com|b.com)". No trimming: an empty value gives the
    // lone "@", which never matches, so such a configuration offers nothing.
    QString domains = configured->toLower();
    domains.remove(QStringLiteral("@("));
    domains.remove(QLatin1Char(')'));
    QStringList suggestions;
    for (const QString &part : domains.split(QLatin1Char('|'))) {
        const QString suggestion = QLatin1Char('@') + part;
        // Duplicates are dropped and the first place is kept: "@(A.com|b.com|a.com)" gives
        // "@a.com" and "@b.com".
        if (!suggestions.contains(suggestion))
            suggestions.append(suggestion);
    }
    return suggestions;
}

QStringList emailCompletionOptions(const QString &text, const QStringList &suggestions)
{
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at < 0)
        return {};
    const QString typed = text.mid(at).toLower();
    QStringList options;
    for (const QString &suggestion : suggestions) {
        const QString lower = suggestion.toLower();
        if (lower.contains(typed) && lower != typed)
            options.append(suggestion);
    }
    return options;
}

QString completeEmailAddress(const QString &text, const QString &option)
{
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    return (at < 0 ? text : text.left(at)) + option;
}

// Only the two callbacks are moved out of the options here; the body still reads the hint, the
// suffix and the error text from them.
EmailCompletionField::EmailCompletionField(EmailCompletionFieldOptions options, QWidget *parent)
    : QWidget(parent),
      m_edit(new QLineEdit),
      m_list(new QListWidget(this)),
      m_onSubmit(std::move(options.onSubmit)),
      m_onChanged(std::move(options.onChanged)),
      m_readOnly(options.readOnly)
{
    setObjectName(QStringLiteral("emailCompletionField"));
    const SkinValues &skin = Skin::current().values();
    m_edit->setObjectName(QStringLiteral("email_field"));
    m_edit->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(textFieldDecoration(Skin::current(), m_edit, options.hint, {}, options.readOnly, options.suffix));
    // The typed address in the accent; the hint keeps the kit's grey.
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Text, skin.accent);
    m_edit->setPalette(palette);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("fieldError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(textFont(kFieldErrorSize));
    setKitRole(m_error, "fieldError");
    layout->addWidget(m_error);
    setErrorText(options.errorText);

    // The list never takes the focus, so typing goes on in the field while it shows.
    m_list->setObjectName(QStringLiteral("email_suggestions"));
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setStyleSheet(
        QStringLiteral("QListWidget { background: white; border: 1px solid %1; border-radius: 4px; }"
                       " QListWidget::item { color: %2; padding: 2px 6px; border: none; }"
                       " QListWidget::item:selected { background: %3; color: %2; padding: 2px 6px; border: none; }")
            .arg(cssColour(kDividerColour), cssColour(skin.accent), cssColour(skin.focusHighlight)));
    m_list->hide();
    connect(m_list.data(), &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { takeOption(m_list->row(item)); });

    // Lets eventFilter see the keys before the line edit does, and follow its focus and geometry.
    m_edit->installEventFilter(this);
    // textEdited comes from the user's edits alone, while textChanged also follows setText. So a
    // text set by code reaches m_onChanged but does not open the list.
    connect(m_edit, &QLineEdit::textEdited, this, [this] { refreshOptions(); });
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_onChanged)
            m_onChanged(text);
    });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { submit(); });
}

// While the list is still a child of this field the base class deletes it. Once placeList has
// moved it to the window it has to be deleted here, unless the window went first, which leaves the
// pointer null.
EmailCompletionField::~EmailCompletionField()
{
    // The list may float in the window rather than in this field.
    if (m_list && m_list->parent() != this)
        delete m_list;
}

QString EmailCompletionField::text() const
{
    return m_edit->text();
}

// m_onChanged still runs for a text set this way. The list is closed because its options belonged
// to the previous text.
void EmailCompletionField::setText(const QString &text)
{
    m_edit->setText(text);
    hideList();
}

void EmailCompletionField::setErrorText(const QString &text)
{
    m_error->setText(text);
    // An empty label is hidden, so it takes no room in the layout.
    m_error->setVisible(!text.isEmpty());
}

QStringList EmailCompletionField::visibleOptions() const
{
    QStringList options;
    if (!suggestionsVisible())
        return options;
    for (int row = 0; row < m_list->count(); ++row)
        options.append(m_list->item(row)->text());
    return options;
}

bool EmailCompletionField::suggestionsVisible() const
{
    // Asks whether the list was hidden explicitly, not whether it is on screen, so the answer does
    // not depend on the window being shown.
    return m_list && !m_list->isHidden();
}

int EmailCompletionField::highlightedOption() const
{
    return suggestionsVisible() ? m_list->currentRow() : -1;
}

void EmailCompletionField::takeOption(int row)
{
    if (!m_list || row < 0 || row >= m_list->count())
        return;
    // The option is copied before the text changes, since m_onChanged runs inside setText and may
    // do anything to this field. By the time completed() is emitted the full address is in place
    // and the cursor stands at its end.
    const QString option = m_list->item(row)->text();
    hideList();
    m_edit->setText(completeEmailAddress(m_edit->text(), option));
    m_edit->deselect();
    m_edit->setCursorPosition(int(m_edit->text().size()));
    if (!m_edit->hasFocus())
        m_edit->setFocus(Qt::OtherFocusReason);
    emit completed();
}

bool EmailCompletionField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        switch (event->type()) {
            case QEvent::KeyPress: {
                // With the list hidden no key is taken here, so Enter goes on to the line edit and
                // ends in submit().
                if (!suggestionsVisible())
                    break;
                auto *key = static_cast<QKeyEvent *>(event);
                switch (key->key()) {
                    case Qt::Key_Up:
                        moveHighlight(-1);
                        return true;
                    case Qt::Key_Down:
                        moveHighlight(1);
                        return true;
                    case Qt::Key_Return:
                    case Qt::Key_Enter:
                        // Returning true keeps this Enter from the line edit, so returnPressed is
                        // not emitted: the first Enter takes the option and a second one submits.
                        takeOption(m_list->currentRow());
                        return true;
                    case Qt::Key_Escape:
                        hideList();
                        return true;
                    default:
                        break;
                }
                break;
            }
            case QEvent::FocusOut:
                hideList();
                break;
            // The list is not in the field's layout, so it has to be moved by hand when the line
            // edit moves or changes size.
            case QEvent::Resize:
            case QEvent::Move:
                if (suggestionsVisible())
                    placeList();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EmailCompletionField::refreshOptions()
{
    if (!m_list)
        return;
    const QStringList options =
        m_readOnly ? QStringList() : emailCompletionOptions(m_edit->text(), emailDomainSuggestions());
    if (options.isEmpty()) {
        hideList();
        return;
    }
    // visibleOptions() is empty while the list is hidden, so opening it always refills it and
    // highlights the first row. If an edit leaves the options of an open list unchanged, the row
    // the user moved to stays highlighted.
    if (options != visibleOptions()) {
        m_list->clear();
        m_list->addItems(options);
        m_list->setCurrentRow(0);
    }
    // Placing comes before showing because a change of parent hides a widget; raising then puts
    // the list above its new siblings.
    placeList();
    m_list->show();
    m_list->raise();
    // Once laid out, the highlighted row is brought to the middle of the list.
    QTimer::singleShot(0, m_list.data(), [list = m_list] {
        if (list->currentItem())
            list->scrollToItem(list->currentItem(), QAbstractItemView::PositionAtCenter);
    });
}

void EmailCompletionField::placeList()
{
    if (!m_list)
        return;
    // Floats over whatever lies under the field, so the page's layout does not move.
    QWidget *host = window();
    if (m_list->parentWidget() != host) {
        m_list->setParent(host);
        m_list->setFocusPolicy(Qt::NoFocus);
    }
    // The row hint is -1 for an empty list, and the font's height plus 4 is the least a row may
    // take.
    const int rowHeight = qMax(m_list->sizeHintForRow(0), m_list->fontMetrics().height() + 4);
    const int frame = 2 * m_list->frameWidth();
    // With rows of 20 px and a frame of 2 px in all, five options need 102 px and fit; six would
    // need 122, so the list stops at 112 and scrolls.
    const int height = qMin(kListMaxHeight, rowHeight * m_list->count() + frame);
    const int width = qMin(kListMaxWidth, m_edit->width());
    const QPoint below = m_edit->mapTo(host, QPoint(0, m_edit->height() + kListGap));
    // The list is centred under the field: at a field width of 300 it is 150 wide and starts 75 px
    // in.
    m_list->setGeometry(below.x() + (m_edit->width() - width) / 2, below.y(), width, height);
}

void EmailCompletionField::hideList()
{
    if (m_list)
        m_list->hide();
}

void EmailCompletionField::moveHighlight(int step)
{
    if (!m_list)
        return;
    const int count = m_list->count();
    if (count == 0)
        return;
    // The highlight stops at both ends instead of wrapping round; with no current row (-1), a step
    // either way lands on row 0.
    const int row = qBound(0, m_list->currentRow() + step, count - 1);
    m_list->setCurrentRow(row);
    m_list->scrollToItem(m_list->item(row), QAbstractItemView::PositionAtCenter);
}

void EmailCompletionField::submit()
{
    // An open list holds back the callback alone; completed() is emitted either way, also when no
    // callback was given.
    if (!suggestionsVisible() && m_onSubmit)
        m_onSubmit(m_edit->text());
    emit completed();
}

}  // namespace mirrow::app
