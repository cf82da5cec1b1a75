#pragma once

#include <string>

namespace mirrow::host {

// Where the running program listens for later launches and app links: "MirrowVPN.links" in the user's
// runtime folder when that folder is a private directory of this user; else in a folder of the user's own,
// /tmp/MirrowVPN-<uid> and then ~/.cache/MirrowVPN (the first one that is, or can be made, a real folder
// this user owns that nobody else may enter; a name another user took first is passed over). Empty when
// there is no such place: then each launch is a program of its own. Plain C++ on purpose: a second launch
// computes it before Qt or a display is set up.
std::string linkSocketPath();

// The same choice from the given runtime folder (none: null), shared temporary folder and home folder.
std::string linkSocketPathIn(const char *runtimeFolder, const std::string &sharedTemporary, const std::string &home);

}  // namespace mirrow::host
