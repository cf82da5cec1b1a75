/*
 * Holds the one process-wide pointer to the update dialogs, null until the setter fills it;
 * callers share ownership.
 */
#include "update_dialogs.h"

namespace mirrow::app {
namespace {

std::shared_ptr<UpdateDialogs> &slot()
{
    static std::shared_ptr<UpdateDialogs> dialogs;
    return dialogs;
}

}  // namespace

std::shared_ptr<UpdateDialogs> updateDialogs() { return slot(); }
void setUpdateDialogs(std::shared_ptr<UpdateDialogs> dialogs) { slot() = std::move(dialogs); }

}  // namespace mirrow::app
