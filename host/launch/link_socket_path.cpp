#include "launch/link_socket_path.h"

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace mirrow::host {

std::string linkSocketPath()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    // Only a folder of ours that nobody else can enter keeps other users from taking the name first.
    if (runtime && runtime[0] == '/' && ::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::getuid() && (info.st_mode & 077) == 0)
        return std::string(runtime) + "/MirrowVPN.links";
    return "/tmp/MirrowVPN-" + std::to_string(::getuid()) + ".links";
}

}  // namespace mirrow::host
