// Runs the fake service until it is interrupted: fake-service [--port N]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <chrono>
#include <thread>

#include "fake_service.h"

namespace {
std::atomic<bool> g_stop{false};
void onSignal(int) { g_stop = true; }
}  // namespace

int main(int argc, char **argv)
{
    int port = 0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--port") == 0)
            port = std::atoi(argv[i + 1]);

    mirrow::fake::FakeService service;
    const int bound = service.start(port);
    if (bound < 0) {
        std::fprintf(stderr, "fake-service: cannot bind 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("fake-service listening on http://127.0.0.1:%d\n", bound);
    std::fflush(stdout);

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    service.stop();
    return 0;
}
