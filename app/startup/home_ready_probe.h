#pragma once

namespace mirrow::app {

// The environment variable of the start-up benchmark's second measure (bench/startup): set to "1", the
// program reports the home screen's first frame and ends once the home screen is ready: it names the chosen
// region and its connect button takes a tap. Nothing else should set it: the process ends without clean-up.
inline constexpr const char *kExitWhenHomeReadyVariable = "MIRROW_BENCH_EXIT_WHEN_HOME_READY";

// The lines the probe prints: the first with what the home screen's first frame shows, the second once ready.
inline constexpr const char *kHomeFirstFrameMarker = "MirrowVPN: home first frame:";
inline constexpr const char *kHomeReadyMarker = "MirrowVPN: home ready";

// Watches for the home screen under the benchmark's variable; does nothing without it.
void installHomeReadyProbe();

}  // namespace mirrow::app
