// Times commands as whole processes in rounds, each round running every command once in a turning order so
// all see the same machine, and prints each figure's median for each command, then the ratio of each measured
// command to each yardstick: the median of the ratios round by round (steady when the machine's speed drifts)
// and the ratio of the medians. Figures: wall time, CPU time (user + system, children included), peak
// resident memory, page faults.
//
//   process_pair --runs 15 [--limit S] --run NAME [VAR=VALUE ...] <command...> [--run ...]
//                --yardstick NAME [VAR=VALUE ...] <command...> [--yardstick ...]
//
// Leading VAR=VALUE words set the command's environment, as env(1) would without its own start. A run that
// exits non-zero or outlives --limit seconds counts as a failure and ends the benchmark.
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
    double faults = 0;
};

struct Command {
    std::string name;
    bool yardstick = false;
    std::vector<std::string> environment;  // VAR=VALUE, before the process's own
    std::vector<std::string> argv;
    std::vector<Sample> samples;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool runOnce(const Command &command, double limitSeconds, Sample &sample)
{
    std::vector<char *> argv;
    for (const std::string &part : command.argv)
        argv.push_back(const_cast<char *>(part.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (const std::string &setting : command.environment)
        envp.push_back(const_cast<char *>(setting.c_str()));
    for (char **inherited = environ; *inherited; ++inherited)
        envp.push_back(*inherited);
    envp.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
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
        std::fprintf(stderr, "process_pair: %s (%s) failed (status %d)\n", command.name.c_str(), argv[0], status);
        return false;
    }
    sample.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
    sample.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                   (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    sample.peakRssMb = usage.ru_maxrss / 1024.0;
    sample.faults = double(usage.ru_minflt + usage.ru_majflt);
    return true;
}

constexpr struct {
    const char *name;
    double Sample::*field;
} kFigures[] = {{"wall ms", &Sample::wallMs}, {"cpu ms", &Sample::cpuMs}, {"peak rss MB", &Sample::peakRssMb},
                {"page faults", &Sample::faults}};

double medianOf(const Command &command, double Sample::*field)
{
    std::vector<double> values;
    for (const Sample &s : command.samples)
        values.push_back(s.*field);
    return median(values);
}

// The ratio round by round, whose median holds when the machine's speed drifts during the run.
double pairedRatio(const Command &a, const Command &b, double Sample::*field)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < a.samples.size(); ++i)
        if (b.samples[i].*field > 0)
            ratios.push_back(a.samples[i].*field / (b.samples[i].*field));
    return ratios.empty() ? 0.0 : median(ratios);
}

bool parse(int argc, char **argv, int &runs, double &limit, std::vector<Command> &commands)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--run" || arg == "--yardstick") && i + 1 < argc) {
            commands.push_back({argv[++i], arg == "--yardstick", {}, {}, {}});
        } else if (commands.empty() && arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (commands.empty() && arg == "--limit" && i + 1 < argc) {
            limit = std::atof(argv[++i]);
        } else if (!commands.empty()) {
            Command &command = commands.back();
            if (command.argv.empty() && arg.find('=') != std::string::npos && arg.front() != '/')
                command.environment.push_back(arg);
            else
                command.argv.push_back(arg);
        } else {
            return false;
        }
    }
    const bool complete = std::all_of(commands.begin(), commands.end(), [](const Command &c) { return !c.argv.empty(); });
    const auto yardsticks = std::count_if(commands.begin(), commands.end(), [](const Command &c) { return c.yardstick; });
    return complete && yardsticks > 0 && yardsticks < std::ptrdiff_t(commands.size());
}

}  // namespace

int main(int argc, char **argv)
{
    int runs = 15;
    double limit = 60;
    std::vector<Command> commands;
    if (!parse(argc, argv, runs, limit, commands)) {
        std::fprintf(stderr, "usage: process_pair [--runs N] [--limit S] --run NAME [VAR=VALUE ...] <command...> ... "
                             "--yardstick NAME [VAR=VALUE ...] <command...> ...\n");
        return 2;
    }

    const size_t n = commands.size();
    for (int round = 0; round < runs; ++round) {
        // Each round starts one command further on: whatever the run before leaves behind (caches, the
        // processor's clock) falls on every command alike over the rounds.
        for (size_t k = 0; k < n; ++k) {
            Command &command = commands[(size_t(round) + k) % n];
            Sample sample;
            if (!runOnce(command, limit, sample))
                return 1;
            command.samples.push_back(sample);
        }
    }

    std::printf("%-14s", "median of");
    for (const Command &c : commands)
        std::printf(" %14s", c.name.c_str());
    std::printf("\n");
    for (const auto &figure : kFigures) {
        std::printf("%-14s", figure.name);
        for (const Command &c : commands)
            std::printf(" %14.1f", medianOf(c, figure.field));
        std::printf("\n");
    }
    std::printf("%-30s", "ratios: rounds' (medians')");
    for (const auto &figure : kFigures)
        std::printf(" %18s", figure.name);
    std::printf("\n");
    for (const Command &a : commands) {
        if (a.yardstick)
            continue;
        for (const Command &b : commands) {
            if (!b.yardstick)
                continue;
            std::printf("%-30s", (a.name + " / " + b.name).c_str());
            for (const auto &figure : kFigures) {
                const double mb = medianOf(b, figure.field);
                std::printf("       %5.2f (%5.2f)", pairedRatio(a, b, figure.field),
                            mb > 0 ? medianOf(a, figure.field) / mb : 0.0);
            }
            std::printf("\n");
        }
    }
    std::printf("rounds: %d, every command once a round, in a turning order\n", runs);
    return 0;
}
