#include "launch/link_socket_path.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace mirrow::host {
namespace {

constexpr const char *kSocketName = "MirrowVPN.links";

// A folder of ours that nobody else can enter, looked at without following a link: only there is the
// socket's name safe from another user binding it first.
bool isPrivateFolder(const std::string &folder, bool followLink)
{
    struct stat info {};
    const int found = followLink ? ::stat(folder.c_str(), &info) : ::lstat(folder.c_str(), &info);
    return found == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// Makes `folder` (0700) when it is missing, and says whether it is private.
bool makePrivateFolder(const std::string &folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return isPrivateFolder(folder, false);
}

bool fitsAnAddress(const std::string &path) { return path.size() < sizeof(sockaddr_un::sun_path); }

}  // namespace

std::string linkSocketPathIn(const char *runtimeFolder, const std::string &sharedTemporary, const std::string &home)
{
    // The runtime folder is the user's session's own (its path comes from the session, and may be a link).
    if (runtimeFolder && runtimeFolder[0] == '/' && isPrivateFolder(runtimeFolder, true)) {
        const std::string path = std::string(runtimeFolder) + "/" + kSocketName;
        if (fitsAnAddress(path))
            return path;
    }
    std::vector<std::string> folders;
    if (!sharedTemporary.empty())
        folders.push_back(sharedTemporary + "/MirrowVPN-" + std::to_string(::getuid()));
    if (!home.empty() && home[0] == '/') {
        // The cache folder is the user's to make; only the program's own folder inside it must be private.
        ::mkdir((home + "/.cache").c_str(), 0700);
        folders.push_back(home + "/.cache/MirrowVPN");
    }
    for (const std::string &folder : folders) {
        const std::string path = folder + "/" + kSocketName;
        if (fitsAnAddress(path) && makePrivateFolder(folder))
            return path;
    }
    return {};
}

std::string linkSocketPath()
{
    // The home folder as the session gives it: the user's own, and the launcher links no name service.
    const char *home = std::getenv("HOME");
    return linkSocketPathIn(std::getenv("XDG_RUNTIME_DIR"), "/tmp", home ? home : "");
}

}  // namespace mirrow::host
