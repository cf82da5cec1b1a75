#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QWidget>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QGridLayout;

namespace mirrow::app {

// Where the speed test sends its query.
struct DnsResolverAddress {
    QHostAddress address;
    quint16 port = 53;
};

// The public resolver asked when the deployment setting "diagnostics/dnsResolver" ("address" or
// "address:port") names none or names something that is not an IP address.
inline constexpr const char *kDefaultDnsResolver = "8.8.8.8";
DnsResolverAddress configuredDnsResolver();

// One attempt waits this long for its answer.
inline constexpr std::chrono::milliseconds kDnsAnswerTimeout{3000};
// The pause after every attempt, the last one included.
inline constexpr std::chrono::milliseconds kDnsAttemptPause{1000};
inline constexpr int kDnsAttempts = 5;

// The 27-byte query: id 0x196B, recursion desired, one question for the A record of a well-known name.
const QByteArray &dnsQueryPacket();
// Whether a datagram answers that query: its id is 0x196B and its answer bit is set.
bool isDnsSpeedTestAnswer(const QByteArray &datagram);

// One attempt: the round trip to the resolver in whole milliseconds, or none when the socket cannot be
// bound or written, or no answer came within `timeout`. The socket is connected to the resolver, so the
// kernel drops datagrams of any other sender.
QCoro::Task<std::optional<qint64>> timeDnsQuery(DnsResolverAddress resolver,
                                                std::chrono::milliseconds timeout = kDnsAnswerTimeout);

// What a run shows: the number of answers and their fastest, slowest and average round trips (ms).
struct DnsSpeedResults {
    int answered = 0;
    double fastest = 0;
    double slowest = 0;
    double average = 0;
};
// The results of a run's timings (an unanswered attempt is infinite); none when nothing answered.
std::optional<DnsSpeedResults> summarizeDnsTimings(const QList<double> &timings);

// How long a run waits; tests shorten both.
struct DnsSpeedTestPacing {
    std::chrono::milliseconds answerTimeout = kDnsAnswerTimeout;
    std::chrono::milliseconds pause = kDnsAttemptPause;
};

// The staff tool that times plain DNS queries to a resolver: five attempts a second apart, then the
// number of answers and the fastest, slowest and average times. A press while a run goes on is ignored.
class DnsSpeedTestPanel : public QWidget {
    Q_OBJECT
public:
    // Asks the configured resolver at the standard pace.
    explicit DnsSpeedTestPanel(QWidget *parent = nullptr);
    DnsSpeedTestPanel(DnsResolverAddress resolver, DnsSpeedTestPacing pacing, QWidget *parent = nullptr);
    ~DnsSpeedTestPanel() override;

    // One run; returns at once when a run is already going on.
    QCoro::Task<> runDnsSpeedTest();

    bool isRunning() const { return m_running; }
    // The translation key of the message shown while no table is shown.
    const QString &statusKey() const { return m_statusKey; }
    bool showsResults() const { return m_results.has_value(); }
    const std::optional<DnsSpeedResults> &results() const { return m_results; }
    QPushButton *runButton() const { return m_button; }

signals:
    // A run has ended and its outcome is drawn.
    void runFinished();

private:
    void build();
    void redraw();

    DnsResolverAddress m_resolver;
    DnsSpeedTestPacing m_pacing;
    QString m_statusKey;
    std::optional<DnsSpeedResults> m_results;
    bool m_running = false;

    QLabel *m_title = nullptr;
    QLabel *m_status = nullptr;
    QWidget *m_table = nullptr;
    QLabel *m_resultHeading = nullptr;
    QGridLayout *m_grid = nullptr;
    QPushButton *m_button = nullptr;
};

}  // namespace mirrow::app
