#pragma once

#include <functional>

class QWidget;

namespace mirrow::engine {

// The environment variable that ends the program after the first frame of its root view and the work put off
// until then, for the start-up benchmark (bench/startup). Nothing else should set it: the process ends
// without any clean-up.
inline constexpr const char *kExitAfterFirstFrameVariable = "MIRROW_BENCH_EXIT_AFTER_FIRST_FRAME";

// The line the program prints once the first root view has been painted; the demo waits for it.
inline constexpr const char *kReadyMarker = "MirrowVPN: ready";

// Watches `root` for its first paint: then prints the ready marker once per process and, under the
// benchmark hook, ends the process.
void watchFirstFrame(QWidget *root);

// Runs `work` on the UI thread once the first root view has been painted (right away when it has been), for
// start-up work that nothing before the first screen reads. A process whose root view is never painted (a
// window started hidden, a test) runs it `kFirstFrameFallbackMs` after the first such request.
void afterFirstFrame(std::function<void()> work);
inline constexpr int kFirstFrameFallbackMs = 3000;

}  // namespace mirrow::engine
