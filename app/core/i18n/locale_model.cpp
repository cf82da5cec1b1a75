#include "locale_model.h"

#include <QLocale>
#include <QTimer>

#include "core/boot_stage.h"
#include "core/identity/app_identity.h"

namespace mirrow::app {

LocaleModel &LocaleModel::instance()
{
    static LocaleModel *model = new LocaleModel;
    return *model;
}

LocaleModel::LocaleModel()
{
    const auto forced = AppGlobals::forcedLanguage();
    if (forced)
        m_language = *forced;
    else
        m_language = QLocale::system().name().startsWith(QLatin1String("zh")) ? QStringLiteral("zh_hans")
                                                                               : QStringLiteral("en");
    AppIdentity::setLang(m_language);
    m_detectedCountry = QLocale::territoryToCode(QLocale::system().territory()).toLower();
    m_chosenCountry = m_detectedCountry;
    QTimer::singleShot(0, this, [this] { m_ready.set(); });
}

}  // namespace mirrow::app
