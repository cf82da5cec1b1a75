#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "plugins/plugins.h"

namespace mirrow::test {

// The program listens for later launches on one socket for the whole process; every test of this
// executable shares it, in a runtime folder of its own (owner only, like the real one).
inline QString linkSocketPath()
{
    static QTemporaryDir *runtime = [] {
        auto *folder = new QTemporaryDir;
        QFile::setPermissions(folder->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", folder->path().toUtf8());
        return folder;
    }();
    Q_UNUSED(runtime);
    return host::deepLinkSocketPath();
}

}  // namespace mirrow::test
