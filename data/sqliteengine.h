#pragma once

#include <sqlite3.h>

#include <string>

// The SQLite entry points the program uses, resolved from the engine library at run time.
// The viewer needs every one above the line (any engine from 3.7.15 on has them). The ones below
// it confine and bound what a file's statements may do (3.31.0 on): the viewer uses those that
// the engine has, and the import of SQL statements refuses to run without the first four.
struct SqliteApi
{
    decltype(&sqlite3_open) open = nullptr;
    decltype(&sqlite3_open_v2) open_v2 = nullptr;
    decltype(&sqlite3_close) close = nullptr;
    decltype(&sqlite3_exec) exec = nullptr;
    decltype(&sqlite3_free) free = nullptr;
    decltype(&sqlite3_errmsg) errmsg = nullptr;
    decltype(&sqlite3_errstr) errstr = nullptr;
    decltype(&sqlite3_prepare_v2) prepare_v2 = nullptr;
    decltype(&sqlite3_step) step = nullptr;
    decltype(&sqlite3_reset) reset = nullptr;
    decltype(&sqlite3_finalize) finalize = nullptr;
    decltype(&sqlite3_bind_text) bind_text = nullptr;
    decltype(&sqlite3_bind_null) bind_null = nullptr;
    decltype(&sqlite3_bind_parameter_count) bind_parameter_count = nullptr;
    decltype(&sqlite3_column_count) column_count = nullptr;
    decltype(&sqlite3_column_name) column_name = nullptr;
    decltype(&sqlite3_column_type) column_type = nullptr;
    decltype(&sqlite3_column_text) column_text = nullptr;
    decltype(&sqlite3_column_bytes) column_bytes = nullptr;
    decltype(&sqlite3_progress_handler) progress_handler = nullptr;
    decltype(&sqlite3_vfs_find) vfs_find = nullptr;
    decltype(&sqlite3_vfs_register) vfs_register = nullptr;
    // ---- confinement, for statements and files from elsewhere
    decltype(&sqlite3_set_authorizer) set_authorizer = nullptr;
    decltype(&sqlite3_limit) limit = nullptr;
    decltype(&sqlite3_db_config) db_config = nullptr;
    decltype(&sqlite3_hard_heap_limit64) hard_heap_limit64 = nullptr;
    decltype(&sqlite3_drop_modules) drop_modules = nullptr;

    [[nodiscard]] bool canConfine() const { return set_authorizer && limit && db_config && hard_heap_limit64; }
};

namespace engine {

// Loads the engine from exactly this location unless an earlier call already has; the
// library then stays loaded for the rest of the process. Throws EDatabaseError with the
// user's message when it cannot be loaded.
void load(const std::string &location);

[[nodiscard]] bool loaded();

// The entry points of the loaded engine; only valid once load() has succeeded.
[[nodiscard]] const SqliteApi &api();

// "SQL Error: ..." for a failed call: its own message when it returned one, otherwise the
// engine's text for the code and the connection's last message.
[[nodiscard]] std::string sqlErrorMessage(sqlite3 *db, int code, const char *returnedMessage = nullptr);

} // namespace engine
