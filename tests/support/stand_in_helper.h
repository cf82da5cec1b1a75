#pragma once

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>

#include "helper/helper_settings.h"

namespace mirrow::test {

// What a bundle of a test's own tells the program about the fake helper running as this user.
struct StandInHelper {
    QString socketFolder;
    QString installRoot;    // empty: the system's root
    QString installFolder;  // empty: the product's program folder
    QString serviceManager;  // empty: systemctl
};

// Writes the stand-in file into the bundle folder `contents` (…/Contents); false when it cannot.
inline bool writeStandInHelper(const QString &contents, const StandInHelper &helper)
{
    QDir().mkpath(contents + QStringLiteral("/Resources"));
    QFile file(contents + QStringLiteral("/Resources/") + QLatin1String(host::HelperSettings::kStandInFile));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray text = "[helper]\nsocketFolder=" + helper.socketFolder.toUtf8() +
                      "\npeerUid=" + QByteArray::number(::getuid()) + "\n";
    for (const auto &[key, value] : {std::pair{"installRoot", helper.installRoot},
                                     {"installFolder", helper.installFolder},
                                     {"serviceManager", helper.serviceManager}})
        if (!value.isEmpty())
            text += QByteArray(key) + "=" + value.toUtf8() + "\n";
    return file.write(text) == text.size();
}

}  // namespace mirrow::test
