// The panel's actions: the host and page tests, and the override form's apply with its dialogs.
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "api/access/access_model.h"
#include "api/hosts/host_pages.h"
#include "api/hosts/host_probe.h"
#include "api/session/user_model.h"
#include "config/identity_switch.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/router/store_providers.h"
#include "diagnostics_panel.h"
#include "diagnostics_rows.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/confirm_dialog.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/async_button.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"

namespace mirrow::app {
namespace {

constexpr int kFoundIconSize = 60;
const QColor kFoundGreen = QColor::fromRgba(0xFF4CAF50);

}  // namespace

// The override form as the apply action sees it: the panel while it exists, nothing once it is gone.
class PanelOverrideForm final : public OverrideForm {
public:
    explicit PanelOverrideForm(DiagnosticsPanel *panel) : m_panel(panel) {}

    // Also false once the panel is gone, so the action needs no separate test for that.
    bool isShown() const override { return m_panel && m_panel->shown(); }
    QString hostText() const override { return m_panel ? m_panel->m_hostField->text() : QString(); }
    void setHostText(const QString &text) override
    {
        if (m_panel)
            m_panel->m_hostField->setText(text);
    }
    QString appIdText() const override { return m_panel ? m_panel->m_appIdField->text() : QString(); }
    void setAppIdText(const QString &text) override
    {
        if (m_panel)
            m_panel->m_appIdField->setText(text);
    }
    // The flag is shared by both forms: a page test started from the needle form counts as a
    // running action here too.
    bool actionRunning() const override { return m_panel && m_panel->m_actionRunning; }
    void beginAction() override
    {
        if (m_panel)
            m_panel->beginPanelAction();
    }
    void endAction() override
    {
        if (m_panel)
            m_panel->endPanelAction();
    }
    void showOverrideFailure(const QString &message, const QList<QJsonObject> &failures) override
    {
        if (m_panel)
            m_panel->showOverrideFailure(message, failures);
    }
    void showInvalidAppId() override
    {
        if (m_panel)
            m_panel->showErrorDialog(translate(QStringLiteral("brain_app_invalid")),
                                     translate(QStringLiteral("invalid_character")));
    }
    void showAdminRequired() override
    {
        if (m_panel)
            m_panel->showErrorDialog(translate(QStringLiteral("brain_change_failed_title")),
                                     translate(QStringLiteral("brain_admin_required")));
    }
    // Asks before an unencrypted host is used. `host` is taken by value because the coroutine goes
    // on after its caller's argument may be gone.
    QCoro::Task<bool> confirmUnencryptedHost(QString host) override
    {
        // With no panel on screen there is nobody to ask, and the answer is no.
        if (!isShown())
            co_return false;
        ConfirmDialogConfig config;
        config.title = translate(QStringLiteral("brain_url_unencrypted_title"));
        QLabel *message = plainLabel(
            translate(QStringLiteral("brain_url_unencrypted_msg"), std::nullopt, {{QStringLiteral("host"), host}}));
        message->setWordWrap(true);
        message->setObjectName(QStringLiteral("unencryptedHostMessage"));
        config.content = {message};
        config.confirmLabel = translate(QStringLiteral("brain_url_unencrypted_confirm"));
        config.showCancel = true;
        auto asking = showConfirmDialog(m_panel, std::move(config));
        const QVariant answer = co_await asking;
        // An invalid QVariant converts to false, so a dialog that ends without a value is a
        // refusal. A yes counts only if the panel is still shown after the wait.
        co_return answer.toBool() && isShown();
    }

private:
    QPointer<DiagnosticsPanel> m_panel;
};

// Starts the override without waiting for it, from the button or from Enter in the app id field.
// The form adapter is made once and shared with the running action, which may therefore outlive
// the panel: the adapter then returns empty texts and ignores calls.
void DiagnosticsPanel::applyHostOverride()
{
    if (!m_form)
        m_form = std::make_shared<PanelOverrideForm>(this);
    // Read anew for each run, so the action works with the models in place at the moment of the
    // click.
    IdentitySwitchModels models;
    models.users = readStore<UserModel>(this);
    models.accesses = readStore<AccessModel>(this);
    models.locale = &localeModelOf(this);
    // The namespace is spelled out because the plain name would find this method instead of the
    // free function.
    detach(app::applyHostOverride(m_identitySwitch, m_form, models));
}

// Expects finished texts, not translation keys. On a panel that is not shown the message is
// dropped.
void DiagnosticsPanel::showErrorDialog(const QString &title, const QString &message)
{
    if (!shown())
        return;
    AppDialogConfig config;
    config.title = title;
    config.titleColor = kFailureRed;
    config.message = message;
    config.icon = Skin::current().errorIcon();
    // Nobody needs the result; the coroutine only holds it in its own frame until the dialog
    // closes.
    detach([](AsyncResult<QVariant> dialog) -> QCoro::Task<> { co_await dialog; }(showAppDialog(this, std::move(config))));
}

// Works in two ways: without failures `message` is a translation key and becomes the text,
// otherwise it is ignored and each failure adds a paragraph. A failure {"error": {"message":
// "timeout"}} yields "timeout"; one without that entry yields an empty paragraph.
void DiagnosticsPanel::showOverrideFailure(const QString &message, const QList<QJsonObject> &failures)
{
    if (!shown())
        return;
    AppDialogConfig config;
    config.title = translate(QStringLiteral("brain_change_failed_title"));
    config.titleColor = kFailureRed;
    config.icon = Skin::current().errorIcon();
    if (failures.isEmpty())
        config.message = translate(message);
    for (const QJsonObject &failure : failures)
        config.paragraphs.append(failure.value(QLatin1String("error")).toObject().value(QLatin1String("message")).toString());
    detach([](AsyncResult<QVariant> dialog) -> QCoro::Task<> { co_await dialog; }(showAppDialog(this, std::move(config))));
}

// Probes one host and reports through a callback that may come after the panel is gone, hence the
// guard. The rows show the outcome; a dialog opens only for an error.
void DiagnosticsPanel::testListedHost(const QString &host)
{
    redraw();
    QPointer<DiagnosticsPanel> self(this);
    std::function<void(const ProbeResult &)> onResult = [self, host](const ProbeResult &result) {
        if (!self)
            return;
        self->redraw();
        // Without an "error" object this chain ends in an undefined value instead of failing, so a
        // good result opens no dialog.
        const QJsonValue message = result.value(QLatin1String("error")).toObject().value(QLatin1String("message"));
        if (message.isString())
            self->showErrorDialog(host, message.toString());
    };
    detach([](QString probed, std::function<void(const ProbeResult &)> done) -> QCoro::Task<> {
        auto probing = probeHost(probed, done);
        co_await probing;
    }(host, onResult));
    // The probe has entered the host as pending before its first wait: the row shows its spinner now.
    redraw();
}

// Fetches the hosts a page lists and shows them in a dialog. Without `given` the page comes from
// the form's field and the form's button shows the progress; with it the call comes from a list
// row, which shows its own.
void DiagnosticsPanel::runNeedleTest(const std::optional<QString> &given)
{
    // While the form's button is animating, a start from a list row is refused too. Rows do not
    // run this animation, so tests of several listed pages can overlap.
    if (m_needleAnimation->state() == QAbstractAnimation::Running)
        return;
    const QString address = given.value_or(m_needleField->text().trimmed());
    if (!given) {
        beginPanelAction(m_needleAnimation);
    } else if (shown()) {
        // drawHostLists() reads this set to mark the page's row as busy; the registry's host
        // status is its other source.
        m_urlsUnderTest.insert(address);
        redraw();
    }
    QPointer<DiagnosticsPanel> self(this);
    detach([](QPointer<DiagnosticsPanel> panel, QString page, bool fromForm) -> QCoro::Task<> {
        // Undoes whichever start was made above, and copes with a panel that has gone meanwhile.
        // Its references point into this coroutine's frame, so they stay valid across the wait.
        const auto finish = [&] {
            if (!panel)
                return;
            if (fromForm) {
                panel->endPanelAction(panel->m_needleAnimation);
            } else if (panel->shown()) {
                panel->m_urlsUnderTest.remove(page);
                panel->redraw();
            }
        };
        // Typically an empty form field. The progress is ended before the dialog opens, and no
        // request is made.
        if (page.isEmpty()) {
            finish();
            if (panel)
                panel->showErrorDialog(translate(QStringLiteral("needle_url_invalid_title"), QStringLiteral("Needle Test Failed")),
                                       translate(QStringLiteral("needle_url_invalid_msg"), QStringLiteral("Url is required")));
            co_return;
        }
        auto fetching = fetchHostsFromPage(page);
        const QStringList hosts = co_await fetching;
        // The wait may have outlasted the panel, so the result is built only for one still on
        // screen. An empty host list still gives a dialog, with the page's address alone.
        if (panel && panel->shown()) {
            auto *content = new QWidget;
            content->setObjectName(QStringLiteral("needleResult"));
            auto *column = new QVBoxLayout(content);
            column->addWidget(new IconView(icons::kFoundHosts, kFoundIconSize, kFoundGreen, content), 0, Qt::AlignHCenter);
            QLabel *title = plainLabel(breakable(page), content);
            // The visible text went through breakable(); the accessible name keeps the address as
            // it was.
            title->setAccessibleName(page);
            title->setFont(textFont(15, true));
            title->setWordWrap(true);
            title->setAlignment(Qt::AlignHCenter);
            column->addWidget(title);
            QPointer<DiagnosticsPanel> owner = panel;
            // The rows' clicks go back to the panel, which may be gone by then.
            const std::function<void(const QString &)> test = [owner](const QString &host) {
                if (owner)
                    owner->testListedHost(host);
            };
            // These rows are drawn once and never as busy; the progress of a probe started here
            // shows in the panel's own lists.
            for (const QString &host : hosts)
                column->addWidget(hostListRow(host, test, false, QColor(Qt::black), content));
            AppDialogConfig config;
            config.customContent = {content};
            // The dialog is not waited for, so finish() below ends the progress while the dialog
            // is still open.
            detach([](AsyncResult<QVariant> dialog) -> QCoro::Task<> { co_await dialog; }(
                showAppDialog(panel, std::move(config))));
        }
        finish();
    }(self, address, !given));
}

}  // namespace mirrow::app
