/*
 * Builds dialogs out of stock Qt widgets and keeps the presenter that the app currently shows them
 * with. A request becomes a frame that is filled from top to bottom and then handed to the router
 * as a popup, whose result answers the caller. The buttons end the popup with true, false or a
 * null value, so a caller can tell consent from mere closing. The presenter sits in one
 * process-wide slot, which starts with the plain one and can be given another.
 */
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

#include "core/router/router.h"
#include "dialog_presenter.h"
#include "core/i18n/locale_model.h"

namespace mirrow::app {
namespace {

// A plain popup with the parts a dialog request names, closed through the router like any popup.
class PlainDialogPresenter final : public DialogPresenter {
public:
    AsyncResult<QVariant> show(QWidget *context, const DialogRequest &request) override
    {
        // Looked up before any widget is made, so nothing is left to delete when no router is
        // found. The result is then already resolved with a null value, and a caller that awaits
        // it goes on at once.
        Router *router = Router::of(context);
        if (!router) {
            AsyncResult<QVariant> none;
            none.resolve(QVariant());
            return none;
        }
        // Made without a parent and handed to the router at the end; the labels and buttons below
        // belong to the frame.
        auto *frame = new QFrame;
        frame->setObjectName(QStringLiteral("plainDialog"));
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setAutoFillBackground(true);
        frame->setMinimumWidth(280);
        auto *layout = new QVBoxLayout(frame);
        // The router may be gone by the time of a click, hence the QPointer. The frame can stay a
        // plain pointer because each connection below uses it as context and ends with it.
        const auto close = [router = QPointer<Router>(router), frame](const QVariant &result) {
            if (router)
                router->closePopup(frame, result);
        };

        if (request.kind == DialogRequest::Kind::App && request.showCloseIcon) {
            auto *closeIcon = new QToolButton(frame);
            closeIcon->setObjectName(QStringLiteral("dialogClose"));
            closeIcon->setText(QStringLiteral("\u2715"));
            QObject::connect(closeIcon, &QToolButton::clicked, frame, [close] { close(QVariant()); });
            layout->addWidget(closeIcon, 0, Qt::AlignRight);
        }
        // Content takes the place of the title, the paragraphs and the button. The factory is
        // called once, and when it returns null the body stays empty.
        if (request.kind == DialogRequest::Kind::App && request.content) {
            if (QWidget *content = request.content())
                layout->addWidget(content);
        } else {
            if (!request.title.isEmpty()) {
                auto *title = new QLabel(request.title, frame);
                title->setObjectName(QStringLiteral("dialogTitle"));
                title->setAlignment(Qt::AlignCenter);
                title->setWordWrap(true);
                QString titleStyle = QStringLiteral("font-weight: 700; font-size: 16px;");
                // Added to the same text because a second setStyleSheet call would replace the
                // font rules.
                if (!request.titleColour.isEmpty())
                    titleStyle += QStringLiteral(" color: %1;").arg(request.titleColour);
                title->setStyleSheet(titleStyle);
                layout->addWidget(title);
            }
            for (const DialogParagraph &paragraph : request.paragraphs) {
                auto *label = new QLabel(paragraph.text, frame);
                label->setObjectName(QStringLiteral("dialogParagraph"));
                label->setWordWrap(true);
                label->setAlignment(Qt::AlignCenter);
                if (paragraph.boldCentred)
                    label->setStyleSheet(QStringLiteral("font-weight: 700;"));
                layout->addWidget(label);
            }
        }

        auto *buttons = new QHBoxLayout;
        if (request.kind == DialogRequest::Kind::Confirm) {
            if (request.showCancel) {
                auto *cancel = new QPushButton(translate(QStringLiteral("cancel")), frame);
                cancel->setObjectName(QStringLiteral("dialogCancel"));
                // False is an answer, unlike the null value that the close icon gives.
                QObject::connect(cancel, &QPushButton::clicked, frame, [close] { close(false); });
                buttons->addWidget(cancel);
            }
            auto *confirm = new QPushButton(
                request.buttonLabel.isEmpty() ? translate(QStringLiteral("confirm")) : request.buttonLabel, frame);
            confirm->setObjectName(QStringLiteral("dialogConfirm"));
            QObject::connect(confirm, &QPushButton::clicked, frame, [close] { close(true); });
            buttons->addWidget(confirm);
        } else if (!request.content) {
            // The single button also answers true, so a caller can tell it from the close icon.
            auto *button = new QPushButton(
                request.buttonLabel.isEmpty() ? translate(QStringLiteral("popup_dismiss")) : request.buttonLabel, frame);
            button->setObjectName(QStringLiteral("dialogButton"));
            QObject::connect(button, &QPushButton::clicked, frame, [close] { close(true); });
            buttons->addWidget(button);
        }
        layout->addLayout(buttons);
        // As with any dialog, a click beside it closes it with none, unless it must be answered.
        return router->showPopup(frame, {QStringLiteral("dialog"), request.dismissible});
    }
};

std::shared_ptr<DialogPresenter> &presenterSlot()
{
    // Made on first use and returned by reference, so that the setter can replace what the slot
    // holds.
    static std::shared_ptr<DialogPresenter> presenter = std::make_shared<PlainDialogPresenter>();
    return presenter;
}

}  // namespace

// The reference is good only while the slot, or another owner, holds that presenter.
DialogPresenter &dialogPresenter() { return *presenterSlot(); }

void setDialogPresenter(std::shared_ptr<DialogPresenter> presenter)
{
    // A null presenter brings the plain one back, so the slot is never empty.
    presenterSlot() = presenter ? std::move(presenter) : std::make_shared<PlainDialogPresenter>();
}

}  // namespace mirrow::app
