#pragma once

#include <QString>
#include <QStringList>

#include "engine.h"

namespace mirrow::engine {

// Finds libApp.so beside the executable (or in `folder`) and runs its entry with the arguments.
class AppLoader {
public:
    explicit AppLoader(QString folder);

    // Loads the library and calls its entry; false with `errorText` filled when it cannot.
    bool run(Engine &engine, const QStringList &arguments);
    const QString &errorText() const { return m_error; }
    QString libraryPath() const;

private:
    QString m_folder;
    QString m_error;
};

}  // namespace mirrow::engine
