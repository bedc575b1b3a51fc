#include "data/readingconfinement.h"

#include "data/sqliteengine.h"
#include "data/zconnection.h"

#include <array>
#include <string_view>

namespace readingconfinement {

namespace {

// LIKE for the search; the rest are what a view over a differently laid-out table could use to
// name, pick or clean its columns, each in time linear in its value. Left out, besides everything
// that tells about the engine or the file: functions whose cost grows with the product of two
// lengths (instr, replace, trim with a set of characters, glob) and those that make values of a
// chosen size (printf, zeroblob, randomblob).
constexpr std::array<std::string_view, 9> allowedFunctions = {
    "like", "coalesce", "ifnull", "nullif", "length", "lower", "upper", "substr", "substring",
};

bool allowedFunction(const char *name)
{
    if (!name)
        return false;
    for (const std::string_view allowed : allowedFunctions)
        if (sameColumnName(allowed, name))
            return true;
    return false;
}

bool startsWith(const char *text, std::string_view prefix)
{
    if (!text)
        return false;
    const std::string_view view = text;
    return view.size() >= prefix.size() && sameColumnName(view.substr(0, prefix.size()), prefix);
}

} // namespace

int authorize(void *, int action, const char *first, const char *second, const char *database, const char *)
{
    switch (action) {
    case SQLITE_SELECT:
        return SQLITE_OK;
    case SQLITE_READ:
        // A pragma function reads as a table of that name.
        return database && std::string_view(database) == "main" && !startsWith(first, "pragma_") ? SQLITE_OK
                                                                                                   : SQLITE_DENY;
    case SQLITE_FUNCTION:
        return allowedFunction(second) ? SQLITE_OK : SQLITE_DENY;
    default:
        return SQLITE_DENY;
    }
}

void apply(sqlite3 *db)
{
    const SqliteApi &api = engine::api();
    if (api.db_config) {
        api.db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        api.db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        api.db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
        api.db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    }
    if (api.limit) {
        api.limit(db, SQLITE_LIMIT_LENGTH, lengthLimit);
        api.limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, likePatternLimit);
        api.limit(db, SQLITE_LIMIT_ATTACHED, 0);
    }
    if (api.hard_heap_limit64) {
        // One bound for the process: set once, unless something has set one already.
        if (api.hard_heap_limit64(-1) == 0)
            api.hard_heap_limit64(heapLimit);
    }
    if (api.drop_modules)
        api.drop_modules(db, nullptr);
    if (api.set_authorizer)
        api.set_authorizer(db, &authorize, nullptr);
}

std::string unconfined(sqlite3 *db)
{
    const SqliteApi &api = engine::api();
    if (api.drop_modules)
        return {};
    // A virtual table has no root page, and its statement names it.
    const char *const sql = "SELECT name FROM sqlite_master WHERE type = 'table' AND (rootpage = 0 OR sql LIKE '%virtual%')";
    sqlite3_stmt *statement = nullptr;
    int rc = api.prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc == SQLITE_OK)
        rc = api.step(statement);
    std::string message;
    if (rc == SQLITE_ROW) {
        const auto *name = reinterpret_cast<const char *>(api.column_text(statement, 0));
        message = "SQL Error: the virtual table " + std::string(name ? name : "")
                + " cannot be read safely by this SQLite engine (3.30.0 or later is needed)";
    } else if (rc != SQLITE_DONE) {
        message = engine::sqlErrorMessage(db, rc);
    }
    api.finalize(statement);
    return message;
}

} // namespace readingconfinement
