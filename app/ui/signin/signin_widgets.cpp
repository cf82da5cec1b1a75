/*
 * Builds the link button and the failure dialog that sign-in pages share, and closes pages on the
 * navigator that holds a given page. Both closing functions look up the navigator and the router
 * from the page and hand each single pop to one helper, which decides which of the two performs
 * it. Neither of them pops the last remaining page.
 */
#include "signin_widgets.h"

#include <QPushButton>

#include "core/router/navigator.h"
#include "core/router/router.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"

namespace mirrow::app {
namespace {

constexpr int kTextButtonSize = 14;

// The page's own navigator closes it; the router does so when no popup stands above the pages, so its
// listeners (the bottom bar) learn of the change.
void popTop(Navigator *navigator, Router *router)
{
    Navigator *root = router ? router->rootNavigator() : nullptr;
    Route *rootTop = root ? root->topPage() : nullptr;
    // The router pops only when the root shows no popup and the given navigator is the root itself
    // or the one nested in the root's top page; otherwise the navigator pops directly.
    if (root && root->popups().isEmpty() && (root == navigator || (rootTop && rootTop->nested() == navigator))) {
        router->pop();
        return;
    }
    navigator->popPage();
}

}  // namespace

QPushButton *signinTextButton(const QString &name, QWidget *parent, bool underlined)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = textFont(kTextButtonSize);
    font.setUnderline(underlined);
    button->setFont(font);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 4px; }"
                       " QPushButton:focus { text-decoration: underline; }")
            .arg(cssColour(Skin::current().accent())));
    return button;
}

AsyncResult<QVariant> showSigninFailure(QWidget *context, const QString &title, const QString &message,
                                        const QString &kind)
{
    AppDialogConfig config;
    config.icon = Skin::current().errorIcon();
    config.title = title;
    config.titleColor = kFailureRed;
    config.message = message;
    return showAppDialog(context, std::move(config), {true, kind});
}

void closePagesThrough(QWidget *page, const QString &prev)
{
    Navigator *navigator = Navigator::of(page);
    if (!navigator)
        return;
    Router *router = Router::of(page);
    // With pages A, B, C and `prev` "B", the loop pops C and the step after it pops B. With a
    // `prev` that matches none, the loop stops at A and A stays.
    while (navigator->pages().size() > 1 && navigator->topPage()->name() != prev)
        popTop(navigator, router);
    if (navigator->pages().size() > 1)
        popTop(navigator, router);
}

void popPageOf(QWidget *page)
{
    Navigator *navigator = Navigator::of(page);
    if (navigator && navigator->pages().size() > 1)
        popTop(navigator, Router::of(page));
}

}  // namespace mirrow::app
