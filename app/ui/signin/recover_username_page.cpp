/*
 * Fetches the user's names, offers them as radio buttons and passes the chosen one to a callback
 * before closing the page. `m_loading`, `m_names` and `m_selected` hold the state; loading and
 * selecting change them and then call `rebuild`, which replaces the content area with a spinner,
 * an empty-list text or the rows and their button. Loading starts from the event loop, once the
 * constructor has returned.
 */
#include "recover_username_page.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "api/account/account_actions.h"
#include "api/session/flow_failure.h"
#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/router/store_providers.h"
#include "signin_widgets.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/shell/widgets/progress_spinner.h"

namespace mirrow::app {
namespace {

const QChar kMaskCharacter(0x2022);
constexpr int kHeadingSize = 16;
constexpr int kSmallPrint = 12;
constexpr int kRecoveredNameSize = 15;
// The button keeps a readable width on large windows.
constexpr int kButtonMaxWidth = 400;
constexpr int kRecoverSpinnerSize = 32;
constexpr qreal kRecoverSpinnerStroke = 3;

QLabel *pageText(const QString &name, int pixelSize, bool bold, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    // Without this QLabel guesses the format, and a text that looks like markup would be rendered
    // as such.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(textFont(pixelSize, bold));
    useSkinTextColour(label);
    return label;
}

// One bullet anywhere is enough: "an••" is masked, "anna" is not.
bool masked(const QString &name)
{
    return name.contains(kMaskCharacter);
}

}  // namespace

// Gives an empty string both for no selection and for a masked name, as bullets are no usable user
// name: "anna" stays "anna", "an••" becomes "".
QString recoveredNameToFill(const std::optional<QString> &selected)
{
    return selected && !masked(*selected) ? *selected : QString();
}

RecoverUsernamePage::RecoverUsernamePage(std::optional<TextCallback> setRecoveredCred, QWidget *parent)
    : QWidget(parent), m_setRecoveredCred(std::move(setRecoveredCred))
{
    setObjectName(QStringLiteral("recoverUsernamePage"));
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The child selectors go from the scroll area through its viewport to `body` and stop there,
    // so widgets inside the body are not touched.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(10);
    m_heading = pageText(QStringLiteral("recoveredHeading"), kHeadingSize, true, body);
    column->addWidget(m_heading);
    m_options = pageText(QStringLiteral("recoverOptionsText"), kSmallPrint, false, body);
    column->addWidget(m_options);
    m_content = new QWidget(body);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_content);
    column->addSpacing(16);
    m_helpHeading = pageText(QStringLiteral("moreHelpHeading"), kHeadingSize, true, body);
    column->addWidget(m_helpHeading);
    m_help = pageText(QStringLiteral("moreHelpText"), kRecoveredNameSize, false, body);
    column->addWidget(m_help);
    column->addStretch(1);
    // The scroll area takes ownership of `body`, and with it of the labels and the content widget.
    scroll->setWidget(body);

    m_frame = new PageFrame({.body = scroll, .titleText = translate(QStringLiteral("recover_username_title"))});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    rebuild();
    // Queued so that the caller can place the page in its widget tree before the store is looked
    // up from it. Qt drops the call if the page is destroyed first.
    QMetaObject::invokeMethod(this, &RecoverUsernamePage::attachStores, Qt::QueuedConnection);
}

void RecoverUsernamePage::attachStores()
{
    connect(&LocaleModel::instance(), &Listenable::changed, this, &RecoverUsernamePage::rebuild);
    detach(loadRecoveredUsernames());
}

QCoro::Task<> RecoverUsernamePage::loadRecoveredUsernames()
{
    // The page can be destroyed while the fetch is awaited, so after that no member is touched
    // until `self` has been checked.
    QPointer<RecoverUsernamePage> self(this);
    QPointer<UserModel> users = readStore<UserModel>(this);
    m_loading = true;
    // Shows the spinner before the coroutine suspends.
    rebuild();
    std::optional<QStringList> names;
    if (users) {
        // A failed fetch arrives as an outcome without a value instead of an exception, so the
        // code below still runs and ends the loading state. Without a user model `names` stays
        // empty and takes the same path.
        auto fetching = settled(fetchContacts(*users));
        names = (co_await fetching).value;
    }
    if (!self)
        co_return;
    // A failure shows the empty list's text, with no dialog.
    m_names = names.value_or(QStringList());
    // The first name is preselected, so the button has a name to work with as soon as the list
    // appears.
    m_selected = m_names.isEmpty() ? std::nullopt : std::optional(m_names.first());
    m_loading = false;
    rebuild();
}

void RecoverUsernamePage::select(int index)
{
    if (index < 0 || index >= m_names.size())
        return;
    m_selected = m_names[index];
    // The choice affects the row colours and the button's label, so the content is built again.
    rebuild();
}

void RecoverUsernamePage::rebuild()
{
    retitle(m_frame, translate(QStringLiteral("recover_username_title")));
    m_heading->setText(translate(QStringLiteral("recovered_username_section_title")));
    const QString options = translate(QStringLiteral("recover_username_options_msg"), QString());
    m_options->setText(options);
    // A hidden label takes no room in the column, so an empty text leaves no gap.
    m_options->setVisible(!options.isEmpty());
    m_helpHeading->setText(translate(QStringLiteral("more_help_section_title")));
    m_help->setText(translateFirst({QStringLiteral("user_account_recovery_msg"), QStringLiteral("user_recovery_msg")}));

    // Clearing comes before the early returns, so each state starts from an empty layout. Rows and
    // button are made anew on every call; don't keep pointers to them across a rebuild.
    clearLayout(m_contentLayout, true);
    const Skin &skin = Skin::current();
    // Tested before the list: while the fetch runs `m_names` may still be empty, and the
    // empty-list text would show too early.
    if (m_loading) {
        auto *spinner = new ProgressSpinner(kRecoverSpinnerStroke, skin.accent(), kRecoverSpinnerSize, m_content);
        spinner->setObjectName(QStringLiteral("recoverLoading"));
        m_contentLayout->addWidget(spinner, 0, Qt::AlignCenter);
        return;
    }
    if (m_names.isEmpty()) {
        QLabel *empty = pageText(QStringLiteral("recoveredEmpty"), kRecoveredNameSize, false, m_content);
        empty->setText(translate(QStringLiteral("recovered_username_empty_msg")));
        m_contentLayout->addWidget(empty);
        return;
    }
    auto *group = new QButtonGroup(m_content);
    for (int index = 0; index < m_names.size(); ++index) {
        const QString &name = m_names[index];
        auto *row = new QRadioButton(name, m_content);
        row->setObjectName(QStringLiteral("recoveredName"));
        row->setFont(textFont(kRecoveredNameSize));
        const bool chosen = m_selected == name;
        row->setChecked(chosen);
        row->setStyleSheet(QStringLiteral("QRadioButton { color: %1; padding: 6px 0; }")
                               .arg(cssColour(chosen ? skin.accent() : skin.textColour())));
        group->addButton(row, index);
        // `clicked` comes from the user only, not from the `setChecked` above; with `toggled`,
        // building the rows could call `select` and so `rebuild` again. The captured index stays
        // valid because the rows are rebuilt whenever `m_names` is replaced.
        connect(row, &QRadioButton::clicked, this, [this, index] { select(index); });
        m_contentLayout->addWidget(row);
    }
    // The label follows what `goToLogin` will pass on: a masked name such as "an••" cannot be
    // filled in, so the text that speaks of a pre-filled name is used only for a readable one.
    const QString label =
        m_selected && masked(*m_selected)
            ? translate(QStringLiteral("go_to_login_btn"))
            : translateFirst({QStringLiteral("login_pre_filled_cred"), QStringLiteral("go_to_login_btn")});
    QPushButton *button = signinTextButton(QStringLiteral("recoveredLoginButton"), m_content);
    button->setText(label);
    button->setMaximumWidth(kButtonMaxWidth);
    connect(button, &QPushButton::clicked, this, &RecoverUsernamePage::goToLogin);
    m_contentLayout->addWidget(button, 0, Qt::AlignHCenter);
}

void RecoverUsernamePage::goToLogin()
{
    // Both the optional and the function inside it may be empty. The callback runs before the page
    // is popped, while `m_selected` is certain to exist, and it gets an empty string for a masked
    // name.
    if (m_setRecoveredCred && m_setRecoveredCred->call)
        m_setRecoveredCred->call(recoveredNameToFill(m_selected));
    popPageOf(this);
}

}  // namespace mirrow::app
