#include "import/sqlconfinement.h"

#include "data/sqliteengine.h"
#include "data/zconnection.h"

#include <array>
#include <string_view>

namespace {

// The functions that dumps write values with: line breaks as char(10) inside replace(), or
// escapes inside unistr().
constexpr std::array allowedFunctions{"char", "replace", "unistr"};

// Whether a name the engine hands the authorizer (a database, a function, a pragma's name or
// value) is `expected`, as the engine compares names.
bool named(const char *name, std::string_view expected) { return name && sameColumnName(name, expected); }

// Whether the table that an action names is `table`.
bool isTable(const char *name, std::string_view table) { return named(name, table); }

bool isSchemaTable(const char *name) { return isTable(name, "sqlite_master") || isTable(name, "sqlite_schema"); }

bool inMain(const char *database) { return named(database, "main"); }

// Actions refused for the table they name; the others are refused for what they are, which
// tells the user more (a temporary table names the temporary schema's table first).
bool namesTable(int action)
{
    return action == SQLITE_READ || action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE
        || action == SQLITE_CREATE_TABLE || action == SQLITE_DROP_TABLE || action == SQLITE_CREATE_INDEX
        || action == SQLITE_DROP_INDEX;
}

// `PRAGMA foreign_keys=OFF`, what every dump begins with; the keys are off in any case.
bool keysOff(int action, const char *pragma, const char *value)
{
    return action == SQLITE_PRAGMA && named(pragma, "foreign_keys")
        && (named(value, "OFF") || named(value, "0") || named(value, "false") || named(value, "no"));
}

std::string functionList()
{
    std::string list;
    for (std::size_t i = 0; i < allowedFunctions.size(); ++i)
        list += (i == 0 ? "" : i + 1 == allowedFunctions.size() ? " and " : ", ") + std::string(allowedFunctions[i]) + "()";
    return list;
}

std::string outside(const char *what) { return std::string(what) + " (SQL input may only create and fill the table OKUN)"; }

// Why an action is refused, or empty when it is allowed.
std::string refusalOf(int action, const char *a, const char *b, const char *database)
{
    const auto name = [](const char *text) { return std::string(text ? text : ""); };
    if (named(database, "temp"))
        return outside("it creates a temporary table, index, view or trigger");
    switch (action) {
    case SQLITE_TRANSACTION:
    case SQLITE_SELECT:
        return {};
    case SQLITE_REINDEX: // CREATE INDEX fills the new index this way
        return inMain(database) ? std::string() : outside("it rebuilds an index outside the database");
    case SQLITE_READ:
        // CREATE reads the schema table; a read that takes no column (count(*)) names no database.
        return (!database || inMain(database)) && (isTable(a, "OKUN") || isSchemaTable(a))
            ? std::string()
            : "it reads " + name(a) + " (only OKUN may be read)";
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        // The schema table is written by CREATE and DROP; the engine itself refuses any other
        // write to it. The sequence table is the one a dump of an AUTOINCREMENT table fills.
        if (inMain(database) && (isTable(a, "OKUN") || isSchemaTable(a) || isTable(a, "sqlite_sequence")))
            return {};
        return "it writes to " + name(a) + " (only OKUN may be written)";
    case SQLITE_CREATE_TABLE:
    case SQLITE_DROP_TABLE:
        // The sequence table comes with the first AUTOINCREMENT column.
        return (isTable(a, "OKUN") || isTable(a, "sqlite_sequence")) && inMain(database)
            ? std::string()
            : "it creates or drops the table " + name(a) + " (only OKUN may be made)";
    case SQLITE_CREATE_INDEX:
    case SQLITE_DROP_INDEX:
        return isTable(b, "OKUN") && inMain(database) ? std::string() : "it indexes " + name(b) + " (only OKUN may be made)";
    case SQLITE_FUNCTION:
        for (const char *allowed : allowedFunctions)
            if (named(b, allowed))
                return {};
        return "it calls the function " + name(b) + "() (SQL input may call only " + functionList() + ")";
    case SQLITE_PRAGMA:
        return "it is a pragma (only PRAGMA foreign_keys=OFF is accepted)";
    case SQLITE_ATTACH:
        return outside("it attaches a database file");
    case SQLITE_DETACH:
        return outside("it detaches a database");
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
        return outside("it makes or drops a virtual table");
    case SQLITE_RECURSIVE:
        return outside("it has a recursive WITH");
    case SQLITE_CREATE_VIEW:
        return outside("it creates a view");
    case SQLITE_CREATE_TRIGGER:
        return outside("it creates a trigger");
    case SQLITE_ALTER_TABLE:
        return outside("it alters a table");
    default:
        return outside("it is of a kind that SQL input has no use for");
    }
}

} // namespace

void SqlConfinement::install(sqlite3 *db)
{
    engine::api().set_authorizer(db, &SqlConfinement::authorize, this);
}

std::string SqlConfinement::vacuumRefusal()
{
    return outside("it vacuums the database, or copies it into a file");
}

int SqlConfinement::authorize(void *context, int action, const char *a, const char *b, const char *database, const char *)
{
    auto &confinement = *static_cast<SqlConfinement *>(context);
    if (keysOff(action, a, b))
        return SQLITE_IGNORE;
    std::string refusal = refusalOf(action, a, b, database);
    if (refusal.empty())
        return SQLITE_OK;
    if (confinement.m_refusal.empty() || (!confinement.m_byKind && !namesTable(action))) {
        confinement.m_refusal = std::move(refusal);
        confinement.m_byKind = !namesTable(action);
    }
    return SQLITE_DENY;
}
