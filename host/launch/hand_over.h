#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace mirrow::host {

// What a later launch sends to the running program: one line, {"reopen": [arguments]}. Arguments that are
// not valid UTF-8 are left out; the line never passes `kMaxHandOverLineBytes`.
std::string handOverLine(const std::vector<std::string> &arguments);

// The running program reads at most this much of one hand-over.
constexpr std::size_t kMaxHandOverLineBytes = 8192;

// How long a later launch waits for the running program to take its line.
constexpr auto kHandOverDeadline = std::chrono::milliseconds(1500);

// Hands the arguments to the program listening on `socketPath`, if one of this user does. Uses nothing but
// the C library, so a second launch costs no GUI start: true when the whole line was taken, false when no
// program listens (or the listener is not this user's, or it did not take the line in time).
bool handOverToRunningProgram(const std::string &socketPath, const std::vector<std::string> &arguments,
                              std::chrono::milliseconds deadline = kHandOverDeadline);

// Sends one line (a line break is added) the same way; the running program also takes a bare app link.
bool sendHandOverLine(const std::string &socketPath, const std::string &line,
                      std::chrono::milliseconds deadline = kHandOverDeadline);

}  // namespace mirrow::host
