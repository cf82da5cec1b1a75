#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mirrow::bench {

// A value of /proc/self/status in MB ("VmRSS" resident now, "VmHWM" the resident peak).
inline double statusMb(const char *key)
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    double kb = 0;
    const std::size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, key, length) == 0 && line[length] == ':')
            kb = std::atof(line + length + 1);
    std::fclose(status);
    return kb / 1024.0;
}

inline double residentMb() { return statusMb("VmRSS"); }
// Threads alive now: each thread that allocates has an allocator arena and a stack of its own, which stay
// resident once touched.
inline int threadCount() { return int(statusMb("Threads") * 1024.0 + 0.5); }
inline double peakResidentMb() { return statusMb("VmHWM"); }

}  // namespace mirrow::bench
