#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class SSLServer;
}  // namespace httplib

namespace mirrow::fake {

class TestCertificateAuthority;

// The public address services over TLS on 127.0.0.1, with a test certificate authority of their own:
//   GET /echo                    the caller's address as plain text (`echoAnswer`)
//   GET /v1/ip/country/<address> a country code as plain text (`countryAnswer`)
//   GET /json                    {"ip", "country", "org", "hostname"} (`summaryIp`, `summaryCountry`)
// A status other than 200 answers that status with an empty body. `delay` holds every answer back (a lookup
// that answers late); stopping the services cuts a held answer short.
struct PublicIpAnswers {
    std::string echoAnswer = "203.0.113.9";
    int echoStatus = 200;
    std::string countryAnswer = "JP";
    int countryStatus = 200;
    std::string summaryIp = "203.0.113.9";
    std::string summaryCountry = "JP";
    int summaryStatus = 200;
    std::chrono::milliseconds delay{0};

    // Every service answers, and none knows anything: no address, no country.
    static PublicIpAnswers empty();
    // The usual answers, each `delay` late.
    static PublicIpAnswers late(std::chrono::milliseconds delay);
};

class FakePublicIpServices {
public:
    FakePublicIpServices();
    ~FakePublicIpServices();

    int start();
    void stop();
    std::string baseUrl() const { return "https://127.0.0.1:" + std::to_string(m_port); }
    std::string caPem() const;

    void setAnswers(PublicIpAnswers answers);
    // Requests per route ("/echo", "/v1/ip/country", "/json") and the last country path asked.
    int calls(const std::string &route) const;
    std::string lastCountryPath() const;

private:
    // The answers of now, after their delay (or at once when the services stop meanwhile).
    PublicIpAnswers answersAfterDelay(const std::string &route);

    std::unique_ptr<TestCertificateAuthority> m_authority;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = -1;
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    PublicIpAnswers m_answers;
    std::map<std::string, int> m_calls;
    std::string m_lastCountryPath;
};

}  // namespace mirrow::fake
