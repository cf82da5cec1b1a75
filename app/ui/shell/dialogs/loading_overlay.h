#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>
#include <memory>

#include "async/async_result.h"

class QWidget;

namespace mirrow::app {

// Shows one progress overlay for one long operation and closes it from code. The caller that starts the
// operation makes one, keeps it while the operation runs and closes the overlay through it. Copies share
// one state.
//
// Fresh (can show) -> Shown (first showLoadingOverlay) -> Closed (dismissLoadingOverlay);
// Fresh -> Retired (dismissLoadingOverlay before any show: a later show shows nothing).
class LoadingOverlayController {
public:
    LoadingOverlayController();

    // Not shown yet and not retired.
    bool canShow() const { return m_state->canShow; }
    // A close was asked for.
    bool dismissed() const { return m_state->dismissed; }
    // Gone for good: the overlay closed, or the controller was retired before showing one.
    bool disposed() const { return m_state->disposed; }
    // The overlay while it is shown.
    QWidget *overlay() const { return m_state->overlay; }

private:
    friend AsyncResult<QVariant> showLoadingOverlay(const LoadingOverlayController &, QWidget *, const QString &,
                                                    const QString &);
    friend void dismissLoadingOverlay(const LoadingOverlayController &);

public:
    struct State {
        bool canShow = true;
        bool dismissed = false;
        bool disposed = false;
        QPointer<QWidget> overlay;
    };
    std::shared_ptr<State> m_state;
};

LoadingOverlayController newLoadingOverlayController();

// The first call shows a progress overlay (a dialog with a spinner, the message and, when a label is given,
// a button that closes it with true) that neither a click beside it nor Esc closes. Later calls, and calls
// on a retired controller, show nothing and complete at once with none.
AsyncResult<QVariant> showLoadingOverlay(const LoadingOverlayController &controller, QWidget *context,
                                         const QString &message = {}, const QString &buttonLabel = {});

// Closes the overlay (only its own layer: a dialog opened above it stays) and retires the controller.
// Never fails; does nothing once the controller is disposed.
void dismissLoadingOverlay(const LoadingOverlayController &controller);

}  // namespace mirrow::app
