#pragma once

#include <functional>
#include <memory>

namespace mirrow::host {

// Runs `action` later on the main thread while `alive` lasts. Reads nothing of its owner, so any thread may
// call it, even while the owner goes away; without an application nothing runs.
void postToMainThread(const std::weak_ptr<int> &alive, std::function<void()> action);

}  // namespace mirrow::host
