#pragma once

class QWidget;

namespace mirrow::engine {

// The environment variable that ends the program right after the first frame of its root view, for the
// start-up benchmark (bench/startup). Nothing else should set it: the process ends without any clean-up.
inline constexpr const char *kExitAfterFirstFrameVariable = "MIRROW_BENCH_EXIT_AFTER_FIRST_FRAME";

// The line the program prints once the first root view has been painted; the demo waits for it.
inline constexpr const char *kReadyMarker = "MirrowVPN: ready";

// Watches `root` for its first paint: then prints the ready marker once per process and, under the
// benchmark hook, ends the process.
void watchFirstFrame(QWidget *root);

}  // namespace mirrow::engine
