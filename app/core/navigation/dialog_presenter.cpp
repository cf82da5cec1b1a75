#include "dialog_presenter.h"

namespace mirrow::app {
namespace {

// Until the interface puts its dialogs here (the root view does), nothing can be shown: every request
// completes at once with none, so no caller waits for an answer that cannot come.
class NoDialogPresenter final : public DialogPresenter {
public:
    AsyncResult<QVariant> show(QWidget *, const DialogRequest &) override
    {
        AsyncResult<QVariant> none;
        none.resolve(QVariant());
        return none;
    }
};

std::shared_ptr<DialogPresenter> &presenterSlot()
{
    static std::shared_ptr<DialogPresenter> presenter = std::make_shared<NoDialogPresenter>();
    return presenter;
}

}  // namespace

DialogPresenter &dialogPresenter() { return *presenterSlot(); }

void setDialogPresenter(std::shared_ptr<DialogPresenter> presenter)
{
    presenterSlot() = presenter ? std::move(presenter) : std::make_shared<NoDialogPresenter>();
}

}  // namespace mirrow::app
