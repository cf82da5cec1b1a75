#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mirrow::fake {

class FakeService;

// Test URLs for the app's internet probe, all on 127.0.0.1: one that answers, ones that answer with a chosen
// HTTP status (served by the fake service under "/probe/…"), one whose connection is cut before any answer
// (a transport failure) and one that accepts and never answers (a stall, until stop). The fake helper and
// the fake tunnel carry no traffic, so "through the tunnel" means straight to these on this machine.
class ProbeTargets {
public:
    explicit ProbeTargets(FakeService &service);
    ~ProbeTargets();
    ProbeTargets(const ProbeTargets &) = delete;
    ProbeTargets &operator=(const ProbeTargets &) = delete;

    // Opens the failing and the stalling listeners; false when one cannot bind. The answering URLs work as
    // soon as the service runs.
    bool start();
    void stop();

    // "<base>/probe/answer/<name>": 200 with a short text. The name tells probes apart in hits().
    std::string answerUrl(const std::string &name = "ok") const;
    // "<base>/probe/status/<status>": that status with a short text.
    std::string statusUrl(int status) const;
    std::string failUrl(const std::string &name = "fail") const;
    std::string stallUrl(const std::string &name = "stall") const;

    // Requests that reached each URL path ("/probe/answer/ok", "/fail/…", "/stall/…"); a cut or stalled
    // connection counts once it was accepted, with the path it asked for when it sent one.
    std::map<std::string, int> hits() const;
    int hitsOf(const std::string &path) const;
    // Connections the stalling listener holds open now.
    int stalled() const;
    // Cuts the held connections without an answer, and from then on every new one too (the client may send
    // a request again on a new connection once its first one was cut).
    void releaseStalls();

private:
    struct Listener {
        int fd = -1;
        int port = -1;
        std::thread thread;
    };
    bool open(Listener &listener, bool hold);
    void acceptLoop(Listener &listener, bool hold);
    void count(const std::string &path);

    FakeService &m_service;
    Listener m_failing;
    Listener m_stalling;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_released{false};
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_hits;
    std::vector<int> m_held;
};

}  // namespace mirrow::fake
