/*
 * Puts off the account-required dialog with a zero timer bound to the page, so a page destroyed
 * first gets none.
 */
#include "ask_guest_to_sign_in.h"

#include <QPointer>
#include <QTimer>

#include "core/guarded_scope.h"
#include "ui/home/guest_dialogs.h"

namespace mirrow::app {

void askGuestToSignIn(QWidget *page)
{
    if (!page)
        return;
    QPointer<QWidget> target(page);
    QTimer::singleShot(0, page, [target] {
        if (target)
            detach(showAccountRequiredDialog(target, true));
    });
}

}  // namespace mirrow::app
