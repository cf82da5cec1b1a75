/*
 * Loads the SQLite shared library at run time and fills a table of pointers to its functions. The
 * outcome is all or nothing: callers get a complete table or null. It is settled on the first call
 * and kept, so a failed load is not tried again in the same process.
 */
#include "sqlite_library.h"

#include <dlfcn.h>

namespace mirrow::host {
namespace {

// The soname Debian's libsqlite3-0 installs.
constexpr const char *kSqliteSoname = "libsqlite3.so.0";

// Function is deduced from the slot, so the cast takes the type the SQLite header declares. The
// name is a plain string the compiler cannot check against it.
template <typename Function>
bool resolve(void *library, const char *name, Function &slot)
{
    slot = reinterpret_cast<Function>(::dlsym(library, name));
    return slot != nullptr;
}

const SqliteLibrary *load()
{
    // RTLD_NOW resolves the library's own symbols here, so a broken one fails now rather than in a
    // later call. RTLD_LOCAL keeps its symbols out of lookups by other libraries.
    void *library = ::dlopen(kSqliteSoname, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    // Kept for the life of the process, as the library itself.
    static SqliteLibrary api;
    // Stops at the first missing function. A field added to the struct needs its line here too, or
    // it stays null while the load still counts as complete.
    const bool complete = resolve(library, "sqlite3_open_v2", api.open_v2) &&
                          resolve(library, "sqlite3_close_v2", api.close_v2) &&
                          resolve(library, "sqlite3_errmsg", api.errmsg) &&
                          resolve(library, "sqlite3_prepare_v2", api.prepare_v2) &&
                          resolve(library, "sqlite3_finalize", api.finalize) &&
                          resolve(library, "sqlite3_step", api.step) &&
                          resolve(library, "sqlite3_changes", api.changes) &&
                          resolve(library, "sqlite3_bind_parameter_count", api.bind_parameter_count) &&
                          resolve(library, "sqlite3_bind_null", api.bind_null) &&
                          resolve(library, "sqlite3_bind_int64", api.bind_int64) &&
                          resolve(library, "sqlite3_bind_double", api.bind_double) &&
                          resolve(library, "sqlite3_bind_blob64", api.bind_blob64) &&
                          resolve(library, "sqlite3_bind_text64", api.bind_text64) &&
                          resolve(library, "sqlite3_column_count", api.column_count) &&
                          resolve(library, "sqlite3_column_name", api.column_name) &&
                          resolve(library, "sqlite3_column_type", api.column_type) &&
                          resolve(library, "sqlite3_column_int64", api.column_int64) &&
                          resolve(library, "sqlite3_column_double", api.column_double) &&
                          resolve(library, "sqlite3_column_text", api.column_text) &&
                          resolve(library, "sqlite3_column_blob", api.column_blob) &&
                          resolve(library, "sqlite3_column_bytes", api.column_bytes);
    return complete ? &api : nullptr;
}

}  // namespace

const SqliteLibrary *sqliteLibrary()
{
    // Initialization of a local static runs once, and threads arriving meanwhile wait for it.
    static const SqliteLibrary *loaded = load();
    return loaded;
}

}  // namespace mirrow::host
