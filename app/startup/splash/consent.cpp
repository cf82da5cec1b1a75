/*
 * Asks for agreement to the privacy policy, stores a yes, and recognises errors that mean the
 * session is refused. A caller awaits askPrivacyConsent, which builds its dialog through
 * privacyPolicyDialog, and then hands the result to acceptPrivacyPolicy. Asking stores nothing by
 * itself, so a caller that drops the result leaves the consent missing.
 */
#include "consent.h"

#include <QPointer>
#include <QWidget>
#include <optional>

#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"
#include "ui/navigator_root_view.h"
#include "ui/shell/widgets/html_content_view.h"

namespace mirrow::app {
namespace {

const QString kAgreedKey = QStringLiteral("privacyPolicyAgreed");

// Null until the store is registered; a yes given before that is not kept.
std::shared_ptr<PreferencesStore> consentPreferences()
{
    auto &locator = ServiceLocator::instance();
    return locator.isReady<PreferencesStore>() ? locator.get<PreferencesStore>() : nullptr;
}

QCoro::Task<> storeAgreement(std::shared_ptr<PreferencesStore> store)
{
    co_await store->prefsSetBool(kAgreedKey, true);
}

}  // namespace

void acceptPrivacyPolicy(const QVariant &result)
{
    // The type is tested first because QVariant converts: a non-empty text such as "yes" would
    // pass toBool.
    if (result.typeId() != QMetaType::Bool || !result.toBool())
        return;
    if (auto store = consentPreferences())
        detach(storeAgreement(store));
}

DialogRequest privacyPolicyDialog(bool withDecline)
{
    DialogRequest request;
    request.kind = DialogRequest::Kind::Confirm;
    request.title = translate(QStringLiteral("privacy_policy_title"));
    request.buttonLabel = translate(QStringLiteral("privacy_policy_agree"));
    request.showCancel = withDecline;
    request.dismissible = false;
    const QString contents = translate(QStringLiteral("privacy_policy_contents"));
    // The closure owns a copy of the text, so it can run after this function has returned.
    request.content = [contents] {
        QWidget *view = serverTextView(contents, Qt::AlignLeading | Qt::AlignTop, nullptr, htmlBodyStyle(QColor(Qt::black)));
        view->setObjectName(QStringLiteral("privacyPolicyContents"));
        // Dialogs are white in every skin.
        view->setStyleSheet(QStringLiteral("color: black;"));
        return view;
    };
    return request;
}

AsyncResult<QVariant> askPrivacyConsent(QWidget *context, bool withDecline)
{
    // UI thread only, as every dialog is. The open dialog counts for asks in the same window only: one that
    // went with its window answers nobody any more.
    static std::optional<AsyncResult<QVariant>> open;
    static QPointer<QWidget> openIn;
    QWidget *window = context ? context->window() : nullptr;
    // Without the null test on openIn, a destroyed window and an ask without a context would both
    // be null and count as the same window.
    if (open && !open->isDone() && openIn && openIn == window)
        return *open;
    open = appRootView().showDialog(privacyPolicyDialog(withDecline));
    openIn = window;
    return *open;
}

bool isInvalidSession(std::exception_ptr error)
{
    const std::optional<QString> message = errorMessageOf(error);
    return message && endsSession(*message);
}

}  // namespace mirrow::app
