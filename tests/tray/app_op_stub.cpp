// Stands in for the network driver's library: records the uninstall call in the file MIRROW_APP_OP_MARK names.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) std::int32_t op_uninstall_driver()
{
    if (const char *mark = std::getenv("MIRROW_APP_OP_MARK")) {
        if (FILE *file = std::fopen(mark, "w")) {
            std::fputs("uninstalled", file);
            std::fclose(file);
        }
    }
    return 7;
}
