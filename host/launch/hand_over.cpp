/*
 * Builds the JSON line with which a later launch passes its arguments to the running program, and
 * sends it over a Unix socket. Arguments and launch notice are first filtered and escaped into one
 * line, which is cut down if it exceeds the size limit. The sender then connects, checks which
 * user owns the other end, and writes the line with a closing line break. One absolute end time
 * bounds the waits of connecting and writing together. Failures while sending come back as false,
 * with no reason given.
 */
#include "launch/hand_over.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace mirrow::host {
namespace {

// Decodes each sequence by its lead byte and checks the result. For example, C3 A9 starts with 3
// from the lead byte, then (3 << 6) | 0x29 gives 0xE9, which is at least 0x80 and so accepted.
bool isValidUtf8(const std::string &text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        unsigned minimum = 0;
        unsigned codePoint = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, minimum = 0x80, codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, minimum = 0x800, codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, minimum = 0x10000, codePoint = lead & 0x07;
        } else {
            return false;
        }
        // The last continuation byte must lie inside the text: a lone C3 at the end gives 0 + 1 >=
        // 1 and is rejected before any read past it.
        if (i + extra >= text.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Refuses overlong forms (C0 80 decodes to 0, below 0x80), values beyond Unicode's range
        // and UTF-16 surrogates.
        if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

void appendJsonString(std::string &out, const std::string &text)
{
    static const char *hex = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

// Startup ids and activation tokens are short printable ASCII; anything else is not passed on.
bool isNoticeText(const std::string &text)
{
    if (text.empty() || text.size() > kMaxLaunchNoticeBytes)
        return false;
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            return false;
    return true;
}

// Each member starts with its own comma because it is placed right after the "reopen" array; with
// no usable part the result is empty and the JSON stays valid.
std::string noticeMembers(const LaunchNotice &notice)
{
    std::string members;
    if (isNoticeText(notice.startupId)) {
        members += ",\"startupId\":";
        appendJsonString(members, notice.startupId);
    }
    if (isNoticeText(notice.activationToken)) {
        members += ",\"activationToken\":";
        appendJsonString(members, notice.activationToken);
    }
    return members;
}

std::string reopenLine(const std::vector<std::string> &arguments, const std::string &notice)
{
    std::string line = "{\"reopen\":[";
    bool first = true;
    for (const std::string &argument : arguments) {
        // Skipped before the comma is written, so a rejected argument between "a" and "b" still
        // gives ["a","b"].
        if (!isValidUtf8(argument))
            continue;
        if (!first)
            line += ',';
        first = false;
        appendJsonString(line, argument);
    }
    line += "]";
    line += notice;
    line += "}";
    return line;
}

bool startsWithNoCase(const std::string &text, const char *prefix)
{
    const std::size_t length = std::strlen(prefix);
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

// The running program checks links again; this only picks which argument to keep when the line is long.
bool looksLikeAppLink(const std::string &argument)
{
    return !argument.empty() && argument[0] != '-' &&
           (startsWithNoCase(argument, "mirrowvpn:") ||
            (startsWithNoCase(argument, "https://") && argument.size() > 8 && argument[8] != '/'));
}

bool waitFor(int fd, short events, std::chrono::steady_clock::time_point until)
{
    for (;;) {
        // Worked out anew on each pass, so signals that interrupt poll can't stretch the wait.
        // Less than a millisecond rounds to 0 and ends it, and poll never gets a negative
        // time-out, which would mean waiting forever.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0)
            return (entry.revents & events) != 0;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// Closes the socket on every return path of the sender. Copying is disabled because two owners
// would close the same descriptor twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

LaunchNotice launchNoticeFromEnvironment()
{
    LaunchNotice notice;
    // An unset variable gives null, from which a std::string must not be built. The values are
    // taken unfiltered here; noticeMembers drops unsuitable ones.
    if (const char *id = std::getenv("DESKTOP_STARTUP_ID"))
        notice.startupId = id;
    if (const char *token = std::getenv("XDG_ACTIVATION_TOKEN"))
        notice.activationToken = token;
    return notice;
}

std::string handOverLine(const std::vector<std::string> &arguments, const LaunchNotice &notice)
{
    const std::string members = noticeMembers(notice);
    std::string line = reopenLine(arguments, members);
    // The extra 1 is the line break added when sending, so at most 8191 characters fit in the
    // limit of 8192.
    if (line.size() + 1 <= kMaxHandOverLineBytes)
        return line;
    // Too long for one hand-over: the running program is still shown, with the link alone when it fits.
    for (const std::string &argument : arguments)
        if (looksLikeAppLink(argument)) {
            // Only the first link is tried; if it is too long, later ones are not considered.
            line = reopenLine({argument}, members);
            return line.size() + 1 <= kMaxHandOverLineBytes ? line : reopenLine({}, members);
        }
    // This form always fits: two notice parts of 512 characters, each escaped to 1024, make 2097
    // bytes with keys and brackets.
    return reopenLine({}, members);
}

bool handOverToRunningProgram(const std::string &socketPath, const std::vector<std::string> &arguments,
                              std::chrono::milliseconds deadline, const LaunchNotice &notice)
{
    return sendHandOverLine(socketPath, handOverLine(arguments, notice), deadline);
}

bool sendHandOverLine(const std::string &socketPath, const std::string &text, std::chrono::milliseconds deadline)
{
    sockaddr_un address{};
    // The path needs room for its terminating null, which the copy below includes.
    if (socketPath.empty() || socketPath.size() >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);

    // Non-blocking, so a full buffer shows as EAGAIN and the wait can be limited by waitFor
    // instead of hanging in send.
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0)
        return false;
    // Shared by all waits below: if connecting takes 400 ms of 1500, writing has 1100 left.
    const auto until = std::chrono::steady_clock::now() + deadline;
    // A listening program accepts at once; a file left by one that ended refuses (ECONNREFUSED).
    if (::connect(socket.get(), reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        if (errno != EAGAIN && errno != EINPROGRESS)
            return false;
        if (!waitFor(socket.get(), POLLOUT, until))
            return false;
        int error = 0;
        socklen_t length = sizeof(error);
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return false;
    }
    // Our arguments go only to a program of this user.
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        credentials.uid != ::getuid())
        return false;

    const std::string line = text + '\n';
    std::size_t sent = 0;
    while (sent < line.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE would by
        // default kill this process before it could report false.
        const ssize_t written = ::send(socket.get(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (written > 0) {
            // A send may take only part of the line, so the next one continues from this offset.
            sent += static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN) {
            if (!waitFor(socket.get(), POLLOUT, until))
                return false;
        } else {
            return false;
        }
    }
    // All bytes are with the kernel at this point; no reply from the other program is awaited.
    return true;
}

}  // namespace mirrow::host
