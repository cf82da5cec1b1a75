// Times two commands as whole processes, alternating A and B so both see the same machine, and prints each
// figure's median for both, the ratio of the medians and the median of the ratios pair by pair: wall time, CPU
// time (user + system, children included) and peak resident memory.
//
//   process_pair --runs 15 --a <command...> --b <command...>
//
// A run that exits non-zero or outlives --limit seconds counts as a failure and ends the benchmark.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Sample {
    double wallMs = 0;
    double cpuMs = 0;
    double peakRssMb = 0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool runOnce(const std::vector<std::string> &command, double limitSeconds, Sample &sample)
{
    std::vector<char *> argv;
    for (const std::string &part : command)
        argv.push_back(const_cast<char *>(part.c_str()));
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "process_pair: cannot start %s\n", argv[0]);
        return false;
    }
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > limitSeconds) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            std::fprintf(stderr, "process_pair: %s did not end within %.0f s\n", argv[0], limitSeconds);
            return false;
        }
        timespec pause{0, 1'000'000};  // 1 ms: the wall time is read to the millisecond
        nanosleep(&pause, nullptr);
    }
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "process_pair: %s failed (status %d)\n", argv[0], status);
        return false;
    }
    sample.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
    sample.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                   (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    sample.peakRssMb = usage.ru_maxrss / 1024.0;
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    int runs = 15;
    double limit = 60;
    std::vector<std::string> a, b;
    std::vector<std::string> *current = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc && !current)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--limit" && i + 1 < argc && !current)
            limit = std::atof(argv[++i]);
        else if (arg == "--a")
            current = &a;
        else if (arg == "--b")
            current = &b;
        else if (current)
            current->push_back(arg);
    }
    if (a.empty() || b.empty()) {
        std::fprintf(stderr, "usage: process_pair [--runs N] [--limit S] --a <command...> --b <command...>\n");
        return 2;
    }

    std::vector<Sample> samplesA, samplesB;
    for (int run = 0; run < runs; ++run) {
        // A B, then B A: whatever the run before leaves behind (caches, the processor's clock) falls on each
        // side alike.
        Sample sa, sb;
        const bool aFirst = run % 2 == 0;
        if (!runOnce(aFirst ? a : b, limit, aFirst ? sa : sb) || !runOnce(aFirst ? b : a, limit, aFirst ? sb : sa))
            return 1;
        samplesA.push_back(sa);
        samplesB.push_back(sb);
    }
    const auto figure = [](const std::vector<Sample> &samples, double Sample::*field) {
        std::vector<double> values;
        for (const Sample &s : samples)
            values.push_back(s.*field);
        return median(values);
    };
    // The ratio pair by pair, whose median holds when the machine's speed drifts during the run.
    const auto pairedRatio = [&](double Sample::*field) {
        std::vector<double> ratios;
        for (size_t i = 0; i < samplesA.size(); ++i)
            if (samplesB[i].*field > 0)
                ratios.push_back(samplesA[i].*field / (samplesB[i].*field));
        return ratios.empty() ? 0.0 : median(ratios);
    };
    std::printf("%-16s %12s %12s %8s %10s\n", "median of", "A", "B", "A/B", "pairs A/B");
    const struct {
        const char *name;
        double Sample::*field;
    } rows[] = {{"wall ms", &Sample::wallMs}, {"cpu ms", &Sample::cpuMs}, {"peak rss MB", &Sample::peakRssMb}};
    for (const auto &row : rows) {
        const double va = figure(samplesA, row.field), vb = figure(samplesB, row.field);
        std::printf("%-16s %12.1f %12.1f %8.2f %10.2f\n", row.name, va, vb, vb > 0 ? va / vb : 0.0,
                    pairedRatio(row.field));
    }
    std::printf("runs: %d each, alternating (A B, B A, ...)\n", runs);
    return 0;
}
