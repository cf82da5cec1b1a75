#pragma once

#include <QHash>
#include <QString>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

// A language's table of translation keys to texts.
using TranslationTable = QHash<QString, QString>;

// Where the service's translation tables come from: the API client's translations endpoint.
class TranslationSource {
public:
    virtual ~TranslationSource() = default;
    // The service's table for `language`; raises the endpoint's failure.
    virtual QCoro::Task<TranslationTable> fetchTranslations(QString language,
                                                            std::optional<std::chrono::milliseconds> timeout) = 0;
};

}  // namespace mirrow::app
