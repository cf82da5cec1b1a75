#pragma once

#include <QString>

#include "async/async_result.h"
#include "core/listenable.h"

namespace mirrow::app {

// The interface language and country, and the translation tables every screen reads.
class LocaleModel : public Listenable {
    Q_OBJECT
public:
    // The single instance; creating it starts loading the start language's built-in table.
    static LocaleModel &instance();

    const QString &language() const { return m_language; }
    const QString &detectedCountry() const { return m_detectedCountry; }
    const QString &chosenCountry() const { return m_chosenCountry; }
    // Completes once the start language's built-in table is loaded.
    const AsyncEvent &ready() const { return m_ready; }

private:
    LocaleModel();

    QString m_language;
    QString m_detectedCountry;
    QString m_chosenCountry;
    AsyncEvent m_ready;
};

}  // namespace mirrow::app
