#include "boot_stage.h"

namespace mirrow::app {
namespace {
std::optional<double> g_stage;
}

void BootStage::set(double stage) { g_stage = stage; }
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
