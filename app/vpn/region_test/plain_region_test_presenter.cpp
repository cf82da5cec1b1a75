// The region test's look without the UI kit: a plain progress popup over the router; it has no dialogs, so a
// refusal answers none at once and a missing server is only logged.
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/logs/app_log.h"
#include "core/router/router.h"
#include "region_test_presenter.h"

namespace mirrow::app {
namespace {

// A popup whose end is reported as one bool: true when the user pressed cancel, false otherwise.
// Both the button and dismiss() only ask the router to close the frame with such a value; it then
// comes back through the result of showPopup and is passed on to m_closed.
class PlainOverlay final : public RegionTestOverlay {
public:
    PlainOverlay(Router *router, const QString &message, const QString &cancelLabel) : m_router(router)
    {
        m_frame = new QFrame;
        m_frame->setObjectName(QStringLiteral("regionTestOverlay"));
        m_frame->setFrameShape(QFrame::StyledPanel);
        m_frame->setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(m_frame);
        if (!message.isEmpty()) {
            auto *label = new QLabel(m_frame);
            // Keeps Qt from reading markup in the message as rich text.
            label->setTextFormat(Qt::PlainText);
            label->setText(message);
            label->setObjectName(QStringLiteral("regionTestMessage"));
            label->setAlignment(Qt::AlignCenter);
            layout->addWidget(label);
        }
        auto *cancel = new QPushButton(cancelLabel, m_frame);
        cancel->setObjectName(QStringLiteral("regionTestCancel"));
        layout->addWidget(cancel);
        const AsyncResult<bool> closed = m_closed;
        // Captures guarded pointers instead of the overlay, because the button can be clicked
        // after the overlay object is gone.
        QObject::connect(cancel, &QPushButton::clicked, m_frame, [router = m_router, frame = m_frame] {
            if (router)
                router->closePopup(frame, true);
        });
        // Takes both results as parameters, not captures: a coroutine's parameters live in its
        // frame, while the lambda itself dies when the constructor returns.
        auto forward = [](AsyncResult<QVariant> shown, AsyncResult<bool> result) -> QCoro::Task<> {
            const QVariant value = co_await shown;
            // A popup closed without a value gives an invalid QVariant, which reads as false and
            // so does not count as a cancel.
            result.resolve(value.toBool());
        };
        forward(m_router->showPopup(m_frame, {QStringLiteral("regionTestOverlay"), false}), closed);
    }

    AsyncResult<bool> closed() const override { return m_closed; }
    void dismiss() override
    {
        // Does nothing once the popup has closed or its router or frame is gone, so repeated calls
        // are harmless.
        if (m_router && m_frame && !m_closed.isDone())
            m_router->closePopup(m_frame, false);
    }

private:
    QPointer<Router> m_router;
    QPointer<QFrame> m_frame;
    AsyncResult<bool> m_closed;
};

// Stands in where no router can show a popup. It is closed with false from the start, so whoever
// awaits it continues at once and sees no cancel.
class ClosedOverlay final : public RegionTestOverlay {
public:
    ClosedOverlay() { m_closed.resolve(false); }
    AsyncResult<bool> closed() const override { return m_closed; }
    void dismiss() override {}

private:
    AsyncResult<bool> m_closed;
};

class PlainRegionTestPresenter final : public RegionTestPresenter {
public:
    AsyncResult<RegionRefusedChoice> showRegionRefused(QWidget *, const RegionRefusedDialog &dialog) override
    {
        debugLog(QStringLiteral("Region refused: ") + dialog.title);
        AsyncResult<RegionRefusedChoice> choice;
        choice.resolve(RegionRefusedChoice::None);
        return choice;
    }
    // Its refusal is never answered with a choice.
    void openRefusedChoice(QWidget *, RegionRefusedChoice, const QVariantMap &) override {}

    std::shared_ptr<RegionTestOverlay> showProgress(QWidget *context, const QString &message,
                                                    const QString &cancelLabel) override
    {
        Router *router = Router::of(context);
        // The result is never null; the region test calls closed() on it without checking.
        if (!router)
            return std::make_shared<ClosedOverlay>();
        return std::make_shared<PlainOverlay>(router, message, cancelLabel);
    }

    void showNoServer(QWidget *, const QString &title) override { debugLog(QStringLiteral("No server: ") + title); }
};

}  // namespace

RegionTestPresenter &plainRegionTestPresenter()
{
    // Created on the first call and kept until the program exits, so a run may hold the reference
    // across its waits.
    static PlainRegionTestPresenter presenter;
    return presenter;
}

}  // namespace mirrow::app
