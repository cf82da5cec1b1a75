/*
 * Builds the card that the account's editing sections share and keeps it in step with their state.
 * The constructor lays out the widgets once; after that, a state change sets a flag or pointer and
 * calls refresh(), which rewrites the texts, shows or hides the form and then hands over to the
 * derived class through refreshForm(). Derived classes fill the form using formLayout() and
 * actionButton(), bracket a request with enterBusy() and leaveBusy(), and report its end with a
 * failure or success dialog. The user model given to attach() triggers the same refresh() when it
 * changes.
 */
#include "edit_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "api/session/user_model.h"
#include "core/i18n/locale_model.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/signup/code_countdown.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/async_button.h"
#include "ui/shell/widgets/icon_view.h"

namespace mirrow::app {
namespace {

constexpr int kCardInset = 20;
constexpr int kRowSpacing = 12;
constexpr int kTitleSize = 16;
constexpr int kValueSize = 15;
constexpr int kDescriptionSize = 13;
constexpr int kActionLabelSize = 16;
// The height the header button's shape is worked out for (a stadium rounds it fully).
constexpr int kEditButtonHeight = 32;
constexpr int kSuccessIconSize = 60;

QLabel *wrappedLabel(int pixelSize, bool bold, const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Plain text keeps Qt from reading markup into an account value or a translation that happens
    // to contain angle brackets.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(textFont(pixelSize, bold));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(Skin::current().textColour())));
    return label;
}

QString editButtonStyle(const Skin &skin)
{
    return QStringLiteral("QPushButton{border:none;background:transparent;color:%1;padding:4px 14px;border-radius:%2px;}"
                          "QPushButton:hover,QPushButton:focus{background:%3;}")
        .arg(cssColour(skin.accent()))
        .arg(skin.buttonShape().radiusFor(kEditButtonHeight))
        .arg(cssColour(skin.values().focusHighlight));
}

}  // namespace

EditSection::EditSection(QWidget *parent) : QFrame(parent)
{
    setKitRole(this, "card");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
    column->setSpacing(kRowSpacing);

    auto *header = new QHBoxLayout;
    m_title = wrappedLabel(kTitleSize, true, "sectionTitle", this);
    // The stretch of 1 gives the title the spare width, which keeps the button at the far end of
    // the row.
    header->addWidget(m_title, 1);
    m_editButton = new QPushButton(this);
    m_editButton->setObjectName(QStringLiteral("editToggle"));
    m_editButton->setFont(textFont(kTitleSize - 2, true));
    m_editButton->setFixedHeight(kEditButtonHeight);
    m_editButton->setCursor(Qt::PointingHandCursor);
    m_editButton->setStyleSheet(editButtonStyle(Skin::current()));
    connect(m_editButton, &QPushButton::clicked, this, &EditSection::toggleEditing);
    header->addWidget(m_editButton);
    column->addLayout(header);

    m_value = wrappedLabel(kValueSize, false, "currentValue", this);
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_value);

    m_form = new QWidget(this);
    m_form->setObjectName(QStringLiteral("editForm"));
    m_formLayout = new QVBoxLayout(m_form);
    m_formLayout->setContentsMargins(0, 4, 0, 4);
    m_formLayout->setSpacing(kRowSpacing);
    m_form->hide();
    column->addWidget(m_form);

    m_description = wrappedLabel(kDescriptionSize, false, "sectionDescription", this);
    column->addWidget(m_description);

    // Only the connection is made here, without a first refresh(): titleText() and the other text
    // methods are pure virtual while this constructor runs. A concrete section calls refresh() at
    // the end of its own constructor, once its fields exist.
    connect(&LocaleModel::instance(), &Listenable::changed, this, &EditSection::refresh);
}

void EditSection::attach(UserModel *users)
{
    // Dropping the old connection first means a replaced model no longer refreshes this section,
    // and attaching the same model twice does not double the refreshes. A null model is accepted
    // and leaves users() null.
    if (m_users)
        disconnect(m_users, nullptr, this, nullptr);
    m_users = users;
    if (m_users)
        connect(m_users, &Listenable::changed, this, &EditSection::refresh);
    refresh();
}

UserModel *EditSection::users() const { return m_users; }

void EditSection::toggleEditing()
{
    // Closing goes through the derived class, which has to end in setEditing(false); the check of
    // m_editing below relies on that to tell closing from opening.
    if (m_editing)
        resetEditForm();
    else
        setEditing(true);
    refresh();
    if (!m_editing)
        return;
    // The form has only just been made visible, so the focus waits for the next turn of the event
    // loop. By then the user may have pressed cancel, hence the second look at m_editing.
    afterFrame([this] {
        if (QWidget *field = firstField(); field && m_editing)
            field->setFocus(Qt::OtherFocusReason);
    });
}

void EditSection::setEditing(bool editing)
{
    m_editing = editing;
    refresh();
}

// Can run at any moment after construction and several times in a row, so it only derives what is
// shown from the current state. refreshForm() comes last and can therefore adjust what the shared
// part has set.
void EditSection::refresh()
{
    m_title->setText(titleText());
    m_editButton->setText(translate(m_editing ? QStringLiteral("cancel") : QStringLiteral("update")));
    m_editButton->setAccessibleName(m_editButton->text());
    m_value->setText(currentValue());
    m_description->setText(descriptionText());
    // The buttons keep their translation key rather than a finished text, so a language change
    // reaches them here. An entry whose button was deleted reads as null and is skipped.
    for (const ActionLabel &label : std::as_const(m_actionLabels))
        if (label.button) {
            label.button->setText(translate(label.key));
            label.button->setAccessibleName(label.button->text());
        }
    m_form->setVisible(m_editing);
    refreshForm();
}

// The button becomes a child of the form but is not placed in its layout; the caller has to add
// it.
AsyncButton *EditSection::actionButton(const QString &labelKey, ProgressController *progress, std::function<void()> action)
{
    auto *button = new AsyncButton(translate(labelKey), progress, m_form);
    button->setFontSize(kActionLabelSize);
    // A press and Enter while the button has the focus both run the action.
    connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    m_actionLabels.append({button, labelKey});
    return button;
}

void EditSection::enterBusy(ProgressController *progress)
{
    // The flag changes before refresh() so that refreshForm() already sees the new state. A null
    // progress changes the flag without running an animation.
    m_busy = true;
    refresh();
    if (progress)
        progress->forward();
}

void EditSection::leaveBusy(ProgressController *progress)
{
    m_busy = false;
    refresh();
    if (progress)
        progress->reverse();
}

bool EditSection::showEditFailure(std::exception_ptr error, const QStringList &titleKeys)
{
    return showCodeRequestFailure(this, error, translateFirst(titleKeys), QStringLiteral("editFailureDialog"));
}

void EditSection::showSuccessDialog(const QString &titleKey, const QString &messageKey)
{
    AppDialogConfig config;
    config.icon = new IconView(icons::kSuccessCheck, kSuccessIconSize, Skin::current().accent());
    config.title = translateFirst({titleKey, QStringLiteral("update_success_title")});
    config.message = translateFirst({messageKey, QStringLiteral("update_success_msg")}, QString());
    showAppDialog(this, std::move(config), {true, QStringLiteral("editSuccessDialog")});
}

void EditSection::afterFrame(std::function<void()> step)
{
    QTimer::singleShot(0, this, std::move(step));
}

}  // namespace mirrow::app
