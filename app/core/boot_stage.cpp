#include "boot_stage.h"

#include <QCoreApplication>
#include <QThread>

#include "core/logs/app_log.h"

namespace mirrow::app {
namespace {
std::optional<double> g_stage;
}

QString bootMarker(BootPoint point)
{
    const std::string_view marker = bootPointRecord(point).marker;
    return QString::fromLatin1(marker.data(), static_cast<qsizetype>(marker.size()));
}

QCoro::Task<> logStep(BootPoint point) { co_await logToFile(bootMarker(point)); }

void BootStage::set(BootPoint point)
{
    // The stage is the program's own start, read by its crash screen on the main thread; a background job
    // that runs the same steps in a thread of its own leaves it alone.
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        return;
    const std::optional<double> stage = bootPointRecord(point).stage;
    Q_ASSERT_X(stage, "BootStage::set", "the point records a marker only");
    if (stage)
        g_stage = *stage;
}

std::optional<double> BootStage::value() { return g_stage; }
void BootStage::reset() { g_stage.reset(); }

QString BootStage::text()
{
    if (!g_stage)
        return {};
    QString text = QString::number(*g_stage, 'f', 6);
    while (text.endsWith(QLatin1Char('0')) && !text.endsWith(QLatin1String(".0")))
        text.chop(1);
    return text;
}

std::optional<QString> &AppGlobals::forcedLanguage()
{
    static std::optional<QString> language;
    return language;
}

QString &AppGlobals::supportFolderPath()
{
    static QString path;
    return path;
}

}  // namespace mirrow::app
