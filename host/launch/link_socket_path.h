#pragma once

#include <string>

namespace mirrow::host {

// Where the running program listens for later launches and app links: "MirrowVPN.links" in the user's
// runtime folder when that folder is a private directory of this user, else a per-user name in /tmp.
// Plain C++ on purpose: a second launch computes it before Qt or a display is set up.
std::string linkSocketPath();

}  // namespace mirrow::host
