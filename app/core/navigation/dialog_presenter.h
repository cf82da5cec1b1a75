#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

#include "async/async_result.h"

class QWidget;

namespace mirrow::app {

struct DialogParagraph {
    QString text;
    bool boldCentred = false;
};

// A dialog that navigation asks for: the standard one-button dialog, or the two-button confirmation.
struct DialogRequest {
    enum class Kind { App, Confirm };
    Kind kind = Kind::App;
    QString title;
    // A colour for the title (any CSS colour); empty keeps the standard one.
    QString titleColour;
    QList<DialogParagraph> paragraphs;
    // The acknowledgement button (closes with true) or the confirm button; empty takes the standard label.
    QString buttonLabel;
    // App: a close icon that closes with none.
    bool showCloseIcon = false;
    // Confirm: a cancel button that closes with none.
    bool showCancel = false;
    // App: replaces the whole body when given.
    std::function<QWidget *()> content;
    // False: only the dialog's own buttons close it (no click beside it, no back action).
    bool dismissible = true;
    // App: an icon (a code point of the icon font) above the title, `iconSize` px, in the theme's colour;
    // 0 for none.
    char32_t icon = 0;
    int iconSize = 60;
    // App: plain paragraphs aligned to the start instead of centred.
    bool alignStart = false;
    // A name for dialogs that outside links and server pushes can open: while one of that name shows,
    // another is not shown and answers none at once, so twenty links make one dialog, not a pile of twenty.
    // Empty: every request shows.
    QString oneOfAKind;
};

// Shows dialogs above the page of a context; the UI layer puts its own dialog widgets behind this
// (kitDialogPresenter) and the composition root hands it to navigation. Each dialog closes only its own layer.
class DialogPresenter {
public:
    virtual ~DialogPresenter() = default;
    // Completes with what the dialog was closed with; none when there is no page to show it on.
    virtual AsyncResult<QVariant> show(QWidget *context, const DialogRequest &request) = 0;
};

}  // namespace mirrow::app
