#pragma once

// The register page in the real root view, opened through the router, with the real UserModel against the
// fake service on 127.0.0.1, in both skins.
#include "ui/signin/unbind_page.h"
#include "home/home_fixture.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QToolButton>

#include "api/session/user_model.h"
#include "core/i18n/locale_model.h"
#include "core/secure/secure_store.h"
#include "support/case_names.h"
#include "support/manual_clock.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/async_button.h"
#include "ui/shell/widgets/checkbox_row.h"
#include "ui/signin/email_completion_field.h"
#include "ui/signin/password_field.h"
#include "ui/signup/phone_input.h"
#include "ui/signup/register_page.h"
#include "ui/signup/register_page_captcha.h"

namespace mirrow::test {


inline const std::string kIssuedCode = "012345";
inline const app::PhoneNumberValue kChinaMobile{"+8613800138000", "+86", "CN"};
// A 2 x 2 PNG: a picture the captcha box can decode.
inline const QString kCaptchaPicture = QStringLiteral(
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==");

struct SkinRun {
    const char *appId;
    const char *name;
};
inline const SkinRun kSkins[] = {{"vesk", "alias"}, {"mirrow", "product"}};

// The home screen in one skin, ready to open the register page over it.
class RegisterFixture : public HomeTest {
protected:
    virtual SkinRun skin() const = 0;

    void SetUp() override
    {
        // The countdowns move only when a test moves their clock, whatever the machine's load.
        onClock.emplace(countdownClock);
        HomeTest::SetUp();
        // The status refresh after a sign-in keeps the token the sign-in handed out.
        setScenario([](fake::SessionScenario &s) { s.replyToken.clear(); });
        start(skin().appId);
    }

    void TearDown() override
    {
        app::UserModel::captchaImages().clear();
        HomeTest::TearDown();
        onClock.reset();
    }

    app::RegisterPage *openRegister(const QVariantMap &params)
    {
        app::OpenRouteOptions options;
        options.params = params;
        app::openRoute(QStringLiteral("register"), app::rootNavigatorKey().currentContext(), options);
        app::RegisterPage *page = nullptr;
        spinUntil([&] {
            page = root->findChild<app::RegisterPage *>();
            return page && page->isVisible();
        });
        settle();
        return page;
    }

    // The clock of the page's countdowns, from the real time on.
    std::shared_ptr<ManualCountdownClock> countdownClock =
        std::make_shared<ManualCountdownClock>(QDateTime::currentMSecsSinceEpoch());
    std::optional<DefaultCountdownClockScope> onClock;

    // A code the service will accept for `name`, as if the code page had asked for it.
    void issueCode(const std::string &name)
    {
        std::lock_guard lock(auth->mutex());
        auth->pendingCodes()[name] = kIssuedCode;
    }

    void addAccount(const std::string &name, const std::string &password)
    {
        fake::AuthScenario scenario = auth->scenario();
        fake::AuthAccount account;
        account.name = name;
        account.password = password;
        if (name.find('@') != std::string::npos)
            account.email = name;
        scenario.accounts.push_back(account);
        auth->setScenario(scenario);
    }

    void refuse(const std::string &path, const std::string &reason)
    {
        fake::AuthScenario scenario = auth->scenario();
        scenario.refusals[path] = reason;
        auth->setScenario(scenario);
    }

    static void type(QLineEdit *field, const QString &text)
    {
        ASSERT_NE(field, nullptr);
        field->setFocus();
        QTest::keyClicks(field, text);
    }

    void fillForm(app::RegisterPage *page, const QString &password, const QString &code = QString::fromStdString(kIssuedCode))
    {
        type(page->passwordField()->lineEdit(), password);
        type(page->codeField(), code);
    }

    void submit(app::RegisterPage *page)
    {
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        settle();
    }

    std::vector<fake::FakeCall> callsTo(const std::string &path) const
    {
        std::vector<fake::FakeCall> found;
        for (const fake::FakeCall &call : service.calls())
            if (call.endpoint == path)
                found.push_back(call);
        return found;
    }

    // Presses the open dialog's button and waits until it is gone.
    void acknowledge(app::AppDialog *dialog)
    {
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->button(), Qt::LeftButton);
        spinUntil([&] { return dialogs().isEmpty(); });
        settle();
    }

    QStringList pageNames() const
    {
        QStringList names;
        if (app::Navigator *shell = app::shellNavigatorKey().currentState())
            for (app::Route *route : shell->pages())
                names.append(route->name());
        return names;
    }

    std::optional<QString> stored(const QString &key) { return runTask(app::secureRead(key)); }

    bool idle(app::RegisterPage *page)
    {
        return spinUntil([&] { return !page->state().submitting; }, std::chrono::seconds(20));
    }

    void shot(const QString &name) { screenshot(root.get(), name + QStringLiteral("-") + QString::fromLatin1(skin().name)); }
};

class RegisterPageTest : public RegisterFixture, public ::testing::WithParamInterface<SkinRun> {
protected:
    SkinRun skin() const override { return GetParam(); }
};

// --- The field of each account type --------------------------------------------------------------------

}  // namespace mirrow::test
