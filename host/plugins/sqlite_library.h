#pragma once

#include <sqlite3.h>

namespace mirrow::host {

// The SQLite library, loaded by its soname when the first database opens (on the SQL worker): most runs
// open none before the first screen, and loading it at start would cost the start its relocations.
struct SqliteLibrary {
    decltype(&::sqlite3_open_v2) open_v2;
    decltype(&::sqlite3_close_v2) close_v2;
    decltype(&::sqlite3_errmsg) errmsg;
    decltype(&::sqlite3_prepare_v2) prepare_v2;
    decltype(&::sqlite3_finalize) finalize;
    decltype(&::sqlite3_step) step;
    decltype(&::sqlite3_changes) changes;
    decltype(&::sqlite3_bind_parameter_count) bind_parameter_count;
    decltype(&::sqlite3_bind_null) bind_null;
    decltype(&::sqlite3_bind_int64) bind_int64;
    decltype(&::sqlite3_bind_double) bind_double;
    decltype(&::sqlite3_bind_blob64) bind_blob64;
    decltype(&::sqlite3_bind_text64) bind_text64;
    decltype(&::sqlite3_column_count) column_count;
    decltype(&::sqlite3_column_name) column_name;
    decltype(&::sqlite3_column_type) column_type;
    decltype(&::sqlite3_column_int64) column_int64;
    decltype(&::sqlite3_column_double) column_double;
    decltype(&::sqlite3_column_text) column_text;
    decltype(&::sqlite3_column_blob) column_blob;
    decltype(&::sqlite3_column_bytes) column_bytes;
};

// The library's functions, loaded once per process; null when the library or one of them is missing.
// Thread-safe.
const SqliteLibrary *sqliteLibrary();

}  // namespace mirrow::host
