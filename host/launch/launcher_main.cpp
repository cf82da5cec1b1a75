// MirrowVPN: the program's entry. A later launch only hands its arguments to the running program, so that
// path must cost next to nothing: this executable uses the C library alone, tries the running program's
// link socket, and otherwise becomes the full program (MirrowVPNHost beside it) in the same process.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "launch/hand_over.h"
#include "launch/link_socket_path.h"

namespace {

constexpr const char *kFullProgramName = "MirrowVPNHost";

std::string ownFolder()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return {};
    const std::string self(path, static_cast<std::size_t>(length));
    return self.substr(0, self.rfind('/'));
}

}  // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    bool uninstallDriver = false;
    for (const std::string &argument : arguments)
        uninstallDriver = uninstallDriver || argument == "--uninstallDriver";
    // The driver uninstall always runs itself.
    if (!uninstallDriver &&
        mirrow::host::handOverToRunningProgram(mirrow::host::linkSocketPath(), arguments, mirrow::host::kHandOverDeadline,
                                               mirrow::host::launchNoticeFromEnvironment())) {
        std::fputs("MirrowVPN: handed over to the running program\n", stdout);
        return 0;
    }
    const std::string program = ownFolder() + "/" + kFullProgramName;
    std::vector<char *> programArguments{const_cast<char *>(program.c_str())};
    for (int i = 1; i < argc; ++i)
        programArguments.push_back(argv[i]);
    programArguments.push_back(nullptr);
    ::execv(program.c_str(), programArguments.data());
    std::fprintf(stderr, "MirrowVPN: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 1;
}
