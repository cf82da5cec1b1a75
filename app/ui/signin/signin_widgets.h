#pragma once

#include <QString>
#include <QVariant>

#include "async/async_result.h"

class QPushButton;
class QWidget;

namespace mirrow::app {

// A flat button whose label is a link in the skin's accent colour (underlined when asked).
QPushButton *signinTextButton(const QString &name, QWidget *parent = nullptr, bool underlined = false);

// The failure dialog of the sign-in screens: the skin's failure icon, a red title and the message.
AsyncResult<QVariant> showSigninFailure(QWidget *context, const QString &title, const QString &message,
                                        const QString &kind);

// Closes `page` after a sign-in: the pages above the one named `prev` (or above the first page) go, then
// that page too unless it is the first; so the default `prev`, the page's own name, closes only the page.
void closePagesThrough(QWidget *page, const QString &prev);

// Closes the top page of the navigator that holds `page`, when there is one below it.
void popPageOf(QWidget *page);

}  // namespace mirrow::app
