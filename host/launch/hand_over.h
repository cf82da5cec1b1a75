#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace mirrow::host {

// What the launcher gave a launch to say it has started: the X11 startup-notification id
// (DESKTOP_STARTUP_ID) and the Wayland activation token (XDG_ACTIVATION_TOKEN); empty when not given. A
// launch that only hands over passes them on, so the running program completes the launcher's notice (the
// busy cursor ends) and may take the focus.
struct LaunchNotice {
    std::string startupId;
    std::string activationToken;
};

// This process's notice, from its environment.
LaunchNotice launchNoticeFromEnvironment();

// What a later launch sends to the running program: one line, {"reopen": [arguments]}, with "startupId"
// and "activationToken" when the notice has them. Arguments that are not valid UTF-8 are left out, and so
// is a notice part that is not printable ASCII or longer than `kMaxLaunchNoticeBytes`; the line never
// passes `kMaxHandOverLineBytes`.
std::string handOverLine(const std::vector<std::string> &arguments, const LaunchNotice &notice = {});
constexpr std::size_t kMaxLaunchNoticeBytes = 512;

// The running program reads at most this much of one hand-over.
constexpr std::size_t kMaxHandOverLineBytes = 8192;

// How long a later launch waits for the running program to take its line.
constexpr auto kHandOverDeadline = std::chrono::milliseconds(1500);

// Hands the arguments to the program listening on `socketPath`, if one of this user does. Uses nothing but
// the C library, so a second launch costs no GUI start: true when the whole line was taken, false when no
// program listens (or the listener is not this user's, or it did not take the line in time).
bool handOverToRunningProgram(const std::string &socketPath, const std::vector<std::string> &arguments,
                              std::chrono::milliseconds deadline = kHandOverDeadline, const LaunchNotice &notice = {});

// Sends one line (a line break is added) the same way; the running program also takes a bare app link.
bool sendHandOverLine(const std::string &socketPath, const std::string &line,
                      std::chrono::milliseconds deadline = kHandOverDeadline);

}  // namespace mirrow::host
