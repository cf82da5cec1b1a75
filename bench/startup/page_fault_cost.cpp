// What one page fault costs on this machine, in processor time: a start pays for every page it touches of
// the libraries it maps (file pages already in the page cache) and of the heap it fills (zeroed pages).
// (The loader's relocations write to the libraries' data pages: copied file pages.) Touches every page of a
// fresh mapping once, reads the faults the kernel counted and the processor time
// they took, and prints the cost of one for each kind; the median over ROUNDS mappings.
//
//   startup_page_fault_cost [file to map, the C library by default] [rounds, 15 by default]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

double cpuMicroseconds(const rusage &usage)
{
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

enum class Touch { zeroed, cached, copied };

// Microseconds of processor time a fault while touching every page of `length` bytes of a new mapping
// (anonymous when zeroed, of `fd` else); negative when no fault was counted.
double costOfOneFault(Touch touch, int fd, size_t length)
{
    const long page = sysconf(_SC_PAGESIZE);
    void *mapped = touch == Touch::zeroed
                       ? mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                       : mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED)
        return -1;
    volatile const char *bytes = static_cast<const char *>(mapped);
    auto *writable = static_cast<char *>(mapped);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    unsigned sum = 0;
    for (size_t offset = 0; offset < length; offset += size_t(page)) {
        if (touch != Touch::cached)
            writable[offset] = 1;
        else
            sum += unsigned(bytes[offset]);
    }
    getrusage(RUSAGE_SELF, &after);
    munmap(mapped, length);
    const long faults = (after.ru_minflt - before.ru_minflt) + (after.ru_majflt - before.ru_majflt);
    (void)sum;
    return faults > 0 ? (cpuMicroseconds(after) - cpuMicroseconds(before)) / double(faults) : -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char **argv)
{
    Dl_info libc{};
    const char *file = argc > 1 ? argv[1] : dladdr(reinterpret_cast<void *>(&std::printf), &libc) ? libc.dli_fname : "";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    const int fd = open(file, O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0 || status.st_size <= 0) {
        std::fprintf(stderr, "page fault cost: cannot read %s\n", file);
        return 1;
    }
    // The file is read once so its pages are in the page cache, as a library's are at a start.
    std::vector<char> buffer(1 << 16);
    while (read(fd, buffer.data(), buffer.size()) > 0) {
    }
    std::vector<double> zeroed, cached, copied;
    for (int round = 0; round < rounds; ++round) {
        zeroed.push_back(costOfOneFault(Touch::zeroed, -1, 64u << 20));
        cached.push_back(costOfOneFault(Touch::cached, fd, size_t(status.st_size)));
        copied.push_back(costOfOneFault(Touch::copied, fd, size_t(status.st_size)));
    }
    close(fd);
    std::printf("one page fault, median of %d rounds: zeroed heap page %.2f us, cached file page read %.2f us, "
                "written (copied) %.2f us (%s)\n", rounds, median(zeroed), median(cached), median(copied), file);
    return 0;
}
