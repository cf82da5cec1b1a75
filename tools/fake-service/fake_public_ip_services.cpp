/*
 * Serves three address lookup routes over TLS from one set of answers that a test can swap while
 * the server runs. start() creates a certificate authority, registers the routes, binds a port and
 * hands the server to its thread. The handlers get their reply from answersAfterDelay(), which
 * counts the call and holds it back. m_mutex guards the answers, the counters and the stop flag.
 */
#include "fake_public_ip_services.h"

#include <httplib.h>

#include "fake_json.h"
#include "fake_service.h"
#include "test_ca.h"

namespace mirrow::fake {

// The statuses stay 200, so the text routes succeed with an empty body and "/json" returns an
// object with empty fields.
PublicIpAnswers PublicIpAnswers::empty()
{
    PublicIpAnswers answers;
    answers.echoAnswer.clear();
    answers.countryAnswer.clear();
    answers.summaryIp.clear();
    answers.summaryCountry.clear();
    return answers;
}

PublicIpAnswers PublicIpAnswers::late(std::chrono::milliseconds delay)
{
    PublicIpAnswers answers;
    answers.delay = delay;
    return answers;
}

FakePublicIpServices::FakePublicIpServices() = default;

FakePublicIpServices::~FakePublicIpServices() { stop(); }

int FakePublicIpServices::start()
{
    {
        // Cleared for a start after an earlier stop(); left set, it would make answersAfterDelay()
        // skip the delay.
        std::lock_guard lock(m_mutex);
        m_stopping = false;
    }
    m_authority = std::make_unique<TestCertificateAuthority>();
    m_server = std::make_unique<httplib::SSLServer>(m_authority->serverCertificate(), m_authority->serverKey());
    if (!m_server->is_valid())
        return -1;
    m_server->set_keep_alive_max_count(1);
    m_server->set_tcp_nodelay(true);  // as the fake service's own servers: no delayed-acknowledgement stalls
    auto answerText = [](httplib::Response &response, int status, const std::string &text) {
        response.status = status;
        if (status == 200)
            response.set_content(text, "text/plain");
    };
    m_server->Get("/echo", [this, answerText](const httplib::Request &, httplib::Response &response) {
        const PublicIpAnswers answers = answersAfterDelay("/echo");
        answerText(response, answers.echoStatus, answers.echoAnswer);
    });
    m_server->Get(R"(/v1/ip/country/.*)", [this, answerText](const httplib::Request &request,
                                                               httplib::Response &response) {
        {
            // Noted before the delay, so a test can read the path while the answer is still held.
            // The lock ends with this block because answersAfterDelay() takes the same mutex.
            std::lock_guard lock(m_mutex);
            m_lastCountryPath = request.path;
        }
        // Counted under the route without the address, so lookups of different addresses add up in
        // one counter.
        const PublicIpAnswers answers = answersAfterDelay("/v1/ip/country");
        answerText(response, answers.countryStatus, answers.countryAnswer);
    });
    m_server->Get("/json", [this](const httplib::Request &, httplib::Response &response) {
        const PublicIpAnswers answers = answersAfterDelay("/json");
        response.status = answers.summaryStatus;
        if (response.status != 200)
            return;
        const Json body = Json::object({{"ip", Json::string(answers.summaryIp)},
                                        {"country", Json::string(answers.summaryCountry)},
                                        {"hostname", Json::string("host.example")},
                                        {"org", Json::string("AS64500 Example Net")}});
        response.set_content(writeJson(body), "application/json");
    });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        return -1;
    serveOn(*m_server, m_thread);
    return m_port;
}

PublicIpAnswers FakePublicIpServices::answersAfterDelay(const std::string &route)
{
    std::unique_lock lock(m_mutex);
    ++m_calls[route];
    // The due time is fixed on arrival, but the answers are read after the wait. With a delay of
    // 300 ms and setAnswers() called at 100 ms, the reply leaves at 300 ms with the new answers,
    // whatever their own delay.
    const auto due = std::chrono::steady_clock::now() + m_answers.delay;
    m_stopped.wait_until(lock, due, [this] { return m_stopping; });
    return m_answers;
}

void FakePublicIpServices::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    // Held handlers are woken before the server is stopped and joined, so the join need not sit
    // out their delay.
    m_stopped.notify_all();
    if (m_server)
        m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

// Empty until start() has created the authority.
std::string FakePublicIpServices::caPem() const { return m_authority ? m_authority->caCertificatePem() : std::string(); }

void FakePublicIpServices::setAnswers(PublicIpAnswers answers)
{
    std::lock_guard lock(m_mutex);
    m_answers = std::move(answers);
}

int FakePublicIpServices::calls(const std::string &route) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_calls.find(route);
    // A route that was never asked counts as 0 and is not added to the map.
    return it == m_calls.end() ? 0 : it->second;
}

std::string FakePublicIpServices::lastCountryPath() const
{
    std::lock_guard lock(m_mutex);
    return m_lastCountryPath;
}

}  // namespace mirrow::fake
