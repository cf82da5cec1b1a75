#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

// A language's table of translation keys to texts.
using TranslationTable = QHash<QString, QString>;

// A table written as one JSON object of texts (the built-in tables); none when `json` is not one. A key given
// twice keeps its last text; bytes that are no UTF-8 become replacement characters.
std::optional<TranslationTable> translationTableFromJson(QByteArray json);

// Where the service's translation tables come from: the API client's translations endpoint.
class TranslationSource {
public:
    virtual ~TranslationSource() = default;
    // The service's table for `language`; raises the endpoint's failure.
    virtual QCoro::Task<TranslationTable> fetchTranslations(QString language,
                                                            std::optional<std::chrono::milliseconds> timeout) = 0;
};

}  // namespace mirrow::app
