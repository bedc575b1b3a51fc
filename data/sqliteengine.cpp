/*
 * Binds the program to an SQLite library at run time and words the engine's errors. load() fills a
 * local table of entry points and publishes it in shared state only when the required ones are all
 * there; api() then hands that table to callers. The library handle doubles as the loaded flag, so
 * load() must succeed before a caller uses api() or asks for a message that needs the engine's own
 * text.
 */
#include "data/sqliteengine.h"

#include "data/dataerror.h"
#include "data/platform.h"

#include <string_view>

namespace {

SqliteApi g_api;
void *g_library = nullptr;

template<typename F>
bool resolve(void *library, F &entry, const char *name)
{
    entry = reinterpret_cast<F>(platform::librarySymbol(library, name));
    return entry != nullptr;
}

bool resolveAll(void *library, SqliteApi &api)
{
    // The && chain stops at the first missing name, so api may be partly filled on failure; load()
    // then discards it.
    return resolve(library, api.open, "sqlite3_open") && resolve(library, api.open_v2, "sqlite3_open_v2")
        && resolve(library, api.close, "sqlite3_close") && resolve(library, api.exec, "sqlite3_exec")
        && resolve(library, api.free, "sqlite3_free") && resolve(library, api.errmsg, "sqlite3_errmsg")
        && resolve(library, api.errstr, "sqlite3_errstr") && resolve(library, api.prepare_v2, "sqlite3_prepare_v2")
        && resolve(library, api.step, "sqlite3_step") && resolve(library, api.reset, "sqlite3_reset")
        && resolve(library, api.finalize, "sqlite3_finalize") && resolve(library, api.bind_text, "sqlite3_bind_text")
        && resolve(library, api.bind_null, "sqlite3_bind_null")
        && resolve(library, api.bind_parameter_count, "sqlite3_bind_parameter_count")
        && resolve(library, api.column_count, "sqlite3_column_count")
        && resolve(library, api.column_name, "sqlite3_column_name")
        && resolve(library, api.column_type, "sqlite3_column_type")
        && resolve(library, api.column_text, "sqlite3_column_text")
        && resolve(library, api.column_bytes, "sqlite3_column_bytes")
        && resolve(library, api.progress_handler, "sqlite3_progress_handler")
        && resolve(library, api.vfs_find, "sqlite3_vfs_find") && resolve(library, api.vfs_register, "sqlite3_vfs_register");
}

// Absent from older engines; each stays null then.
void resolveConfinement(void *library, SqliteApi &api)
{
    // The results are ignored because a missing entry is no failure here; canConfine() tests the
    // pointers instead.
    resolve(library, api.set_authorizer, "sqlite3_set_authorizer");
    resolve(library, api.limit, "sqlite3_limit");
    resolve(library, api.db_config, "sqlite3_db_config");
    resolve(library, api.hard_heap_limit64, "sqlite3_hard_heap_limit64");
    resolve(library, api.drop_modules, "sqlite3_drop_modules");
}

std::string_view trimmed(const char *text)
{
    // Null reads as empty text. The view points into the caller's text, so it must be used before
    // that text changes or is freed.
    std::string_view view = text ? text : "";
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!view.empty() && blank(view.front()))
        view.remove_prefix(1);
    while (!view.empty() && blank(view.back()))
        view.remove_suffix(1);
    return view;
}

} // namespace

namespace engine {

void load(const std::string &location)
{
    if (g_library)
        return;
    void *library = platform::loadLibrary(location);
    if (library) {
        SqliteApi api;
        if (resolveAll(library, api)) {
            resolveConfinement(library, api);
            g_api = api;
            g_library = library;
            return;
        }
        // One missing required entry leads here, and the error below is then the same as for a
        // library that would not load.
        platform::unloadLibrary(library);
    }
    if (platform::fileExists(location))
        throw EDatabaseError("Client-Library " + location
                             + " found but could not be loaded. Check compile-target and library compatibility!");
    throw EDatabaseError("None of the dynamic libraries can be found or is not loadable: " + location
                         + " !\n\rUse TZConnection.LibraryLocation if the location is invalid.");
}

bool loaded() { return g_library != nullptr; }

const SqliteApi &api() { return g_api; }

std::string sqlErrorMessage(sqlite3 *db, int code, const char *returnedMessage)
{
    // A message of nothing but blanks counts as none.
    const std::string_view own = trimmed(returnedMessage);
    if (!own.empty())
        return "SQL Error: " + std::string(own);
    std::string text = "SQL Error: ";
    text += trimmed(g_api.errstr(code));
    text += ": ";
    // Without a connection this part is empty: code 14 gives "SQL Error: unable to open database
    // file: ".
    text += trimmed(db ? g_api.errmsg(db) : nullptr);
    return text;
}

} // namespace engine
