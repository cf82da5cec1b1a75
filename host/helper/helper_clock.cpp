#include "helper_clock.h"

#include <QTimer>

namespace mirrow::host {
namespace {

class SystemClock final : public HelperClock {
public:
    void schedule(std::chrono::milliseconds delay, QObject *context, std::function<void()> action) override
    {
        // Coarse timers may fire up to 5% early, and the channel's limits are promises to the app.
        QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(action));
    }
};

}  // namespace

std::shared_ptr<HelperClock> HelperClock::system()
{
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

}  // namespace mirrow::host
