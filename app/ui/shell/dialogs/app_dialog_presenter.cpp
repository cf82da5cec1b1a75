/*
 * Turns the core's dialog requests into the kit's own dialogs: a confirmation becomes a
 * ConfirmDialog, any other kind an AppDialog. The request is copied field by field into the chosen
 * dialog's configuration, the widgets it needs are created on the way and handed over with it, and
 * the result of the show function goes straight back to the caller. The presenter keeps no state,
 * so one instance serves the whole process.
 */
#include "app_dialog_presenter.h"

#include <QLabel>

#include "app_dialog.h"
#include "confirm_dialog.h"
#include "core/navigation/dialog_presenter.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/icon_view.h"

namespace mirrow::app {
namespace {

constexpr int kPresentedParagraphSize = 16;

QLabel *confirmParagraph(const DialogParagraph &paragraph)
{
    auto *label = new QLabel(paragraph.text);
    label->setObjectName(QStringLiteral("dialogParagraph"));
    // Markup in a confirmation's paragraph shows as typed, whereas AppDialog renders the
    // paragraphs it recognises as HTML.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(textFont(kPresentedParagraphSize, paragraph.boldCentred));
    label->setStyleSheet(QStringLiteral("color: black;"));
    return label;
}

class AppDialogPresenter final : public DialogPresenter {
public:
    AsyncResult<QVariant> show(QWidget *context, const DialogRequest &request) override
    {
        const bool single = !request.oneOfAKind.isEmpty();
        const DialogOptions options{request.dismissible, single ? request.oneOfAKind : QStringLiteral("dialog"), single};
        if (request.kind == DialogRequest::Kind::Confirm) {
            ConfirmDialogConfig config;
            config.title = request.title;
            for (const DialogParagraph &paragraph : request.paragraphs)
                config.content.append(confirmParagraph(paragraph));
            // A confirmation may carry a body of its own (the privacy policy's text) under its paragraphs.
            if (request.content)
                if (QWidget *content = request.content())
                    config.content.append(content);
            config.confirmLabel = request.buttonLabel;
            config.showCancel = request.showCancel;
            return showConfirmDialog(context, std::move(config), options);
        }
        AppDialogConfig config;
        config.title = request.title;
        if (!request.titleColour.isEmpty())
            config.titleColor = QColor(request.titleColour);
        for (const DialogParagraph &paragraph : request.paragraphs)
            config.paragraphs.append(paragraph.text);
        config.buttonLabel = request.buttonLabel;
        config.showCloseIcon = request.showCloseIcon;
        if (request.icon) {
            config.icon = new IconView(request.icon, request.iconSize, Skin::current().accent());
            config.icon->setObjectName(QStringLiteral("dialogIcon"));
        }
        // The leading edge is the left one, or the right one in a right-to-left layout; without
        // this, plain paragraphs stay centred. HTML paragraphs keep their own alignment.
        if (request.alignStart)
            config.textAlign = Qt::AlignLeading;
        // A widget built here replaces the whole body: AppDialog then leaves out title, paragraphs
        // and button and deletes the icon made above. A null one keeps the standard body.
        if (request.content)
            if (QWidget *content = request.content())
                config.customContent.append(content);
        return showAppDialog(context, std::move(config), options);
    }
};

}  // namespace

DialogPresenter &kitDialogPresenter()
{
    static AppDialogPresenter presenter;
    return presenter;
}

}  // namespace mirrow::app
