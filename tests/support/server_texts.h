#pragma once

#include <memory>

#include "core/i18n/locale_model.h"
#include "observability/locale_fakes.h"
#include "run_task.h"

namespace mirrow::test {

// The shown language's server table holds exactly `table` (over the built-in one): texts a service sends,
// for screens to draw. The locale model starts over when it goes.
class ServerTexts {
public:
    explicit ServerTexts(const app::TranslationTable &table)
    {
        app::LocaleModel &locale = app::LocaleModel::instance();
        locale.setSectionMarks(nullptr);
        locale.setTranslationSource(m_source);
        const AsyncEvent ready = locale.ready();
        spinUntil([&] { return ready.isSet(); });
        m_source->tables[locale.language()] = table;
        runTask(locale.refreshTranslations(locale.language()));
    }
    ~ServerTexts() { app::LocaleModel::resetInstance(); }
    ServerTexts(const ServerTexts &) = delete;
    ServerTexts &operator=(const ServerTexts &) = delete;

private:
    std::shared_ptr<FakeTranslationSource> m_source = std::make_shared<FakeTranslationSource>();
};

}  // namespace mirrow::test
