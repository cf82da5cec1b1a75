#pragma once

#include <QString>
#include <QVariant>
#include <memory>

#include "async/async_result.h"

class QWidget;

namespace mirrow::app {

// The dialog shown when the user's plan may not use a region's node type. The texts are translated.
struct RegionRefusedDialog {
    QString title;
    QString message;
    QString mainButton;  // opens the store
    QString textButton;  // opens the share page
};

enum class RegionRefusedChoice { None, Main, Share };

// The progress overlay of an interactive region test. `closed` completes with true when the user pressed its
// cancel button, false when the run dismissed it.
class RegionTestOverlay {
public:
    virtual ~RegionTestOverlay() = default;
    virtual AsyncResult<bool> closed() const = 0;
    virtual void dismiss() = 0;
};

// How the region test shows itself; the node store's dependencies carry it. The UI's is the kit's (app
// dialog, loading overlay, skin pictures).
class RegionTestPresenter {
public:
    virtual ~RegionTestPresenter() = default;
    virtual AsyncResult<RegionRefusedChoice> showRegionRefused(QWidget *context, const RegionRefusedDialog &dialog) = 0;
    // Opens what the user chose in the refusal: the store (with `storeExtra` as its parameters, if any) or the
    // share page, through the navigation of `context`'s tree.
    virtual void openRefusedChoice(QWidget *context, RegionRefusedChoice choice, const QVariantMap &storeExtra) = 0;
    // An empty message shows the overlay without one.
    virtual std::shared_ptr<RegionTestOverlay> showProgress(QWidget *context, const QString &message,
                                                            const QString &cancelLabel) = 0;
    // "No server in the region", with the skin's error picture.
    virtual void showNoServer(QWidget *context, const QString &title) = 0;
};

// For a context without the kit: the progress as a plain popup through the router, and no dialogs (a refusal
// answers none at once, a missing server is only logged).
RegionTestPresenter &plainRegionTestPresenter();

}  // namespace mirrow::app
