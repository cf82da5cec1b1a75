/*
 * Stands in for a screen where there is none, with fixed answers and no state, so one shared
 * object can serve every caller.
 */
#include "root_view.h"

namespace mirrow::app {
namespace {

class AbsentRootView final : public RootView {
public:
    bool isUp() const override { return false; }
    bool isSignedIn() const override { return false; }
    AsyncResult<QVariant> showDialog(const DialogRequest &) override
    {
        // Resolved before it is returned, so a caller awaiting the dialog is not left hanging.
        AsyncResult<QVariant> none;
        none.resolve(QVariant());
        return none;
    }
    void openRoute(const QString &, const OpenRouteOptions &) override {}
    void goHome() override {}
    Router *router() const override { return nullptr; }
    const Navigation *navigation() const override { return nullptr; }
};

}  // namespace

RootView &noRootView()
{
    static AbsentRootView absent;
    return absent;
}

}  // namespace mirrow::app
