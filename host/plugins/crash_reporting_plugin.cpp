#include <QMutex>
#include <QStringList>

#include "platform/analytics.h"
#include "platform/platform_registry.h"
#include "plugins.h"

namespace mirrow::host {
namespace {

// Records made before the app's log exists are kept, up to this many, and handed over when it does.
constexpr qsizetype kMaxPendingRecords = 100;

// Crash and error reports go into the app's production log.
class LogCrashReporter final : public platform::CrashReporter {
public:
    void recordError(const QString &reason, bool fatal) override
    {
        const QString text = (fatal ? QStringLiteral("Fatal error: ") : QStringLiteral("Error: ")) + reason;
        Writer writer;
        {
            QMutexLocker lock(&m_mutex);
            if (!m_writer) {
                if (m_pending.size() >= kMaxPendingRecords)
                    m_pending.removeFirst();
                m_pending.append(text);
                return;
            }
            writer = m_writer;
        }
        writer(text);
    }

    void setWriter(Writer writer) override
    {
        QStringList pending;
        {
            QMutexLocker lock(&m_mutex);
            m_writer = writer;
            if (writer)
                pending.swap(m_pending);
        }
        for (const QString &text : pending)
            writer(text);
    }

private:
    QMutex m_mutex;
    Writer m_writer;
    QStringList m_pending;
};

}  // namespace

std::shared_ptr<platform::CrashReporter> makeLogCrashReporter() { return std::make_shared<LogCrashReporter>(); }

void registerCrashReporting(engine::PluginRegistrar *)
{
    platform::registry().provide<platform::CrashReporter>(makeLogCrashReporter());
}

}  // namespace mirrow::host
