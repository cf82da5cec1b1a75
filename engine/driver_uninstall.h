#pragma once

#include <QString>
#include <cstring>

namespace mirrow::engine {

inline constexpr const char *kUninstallDriverFlag = "--uninstallDriver";
// The network driver's own library, shipped beside the executable by the driver's installer.
inline constexpr const char *kDriverLibraryName = "app-op.dll";

inline bool wantsDriverUninstall(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kUninstallDriverFlag) == 0)
            return true;
    }
    return false;
}

// Calls `op_uninstall_driver` (no arguments, a 32-bit result that is ignored) of the driver library in
// `folder`, then closes the library. A missing library or routine is no failure: there is nothing to remove.
void uninstallDriverFrom(const QString &folder);

// The folder of the running executable, known before any application object exists.
QString executableFolderOfProcess();

}  // namespace mirrow::engine
