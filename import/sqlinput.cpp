#include "import/sqlinput.h"

#include "data/sqliteengine.h"
#include "data/zconnection.h"
#include "data/enginedb.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {

// The engine looks at the bounds every this many of its steps.
constexpr int stepsPerCheck = 1000;

constexpr std::int64_t MiB = std::int64_t(1) << 20;

// An in-memory copy of a classifier takes about as much as its SQL text: the pages hold each
// value once, without the text's quotes and keywords; a multi-row INSERT's parse tree, an index
// and the engine's own caches are what the multiple and the floor leave room for.
constexpr std::int64_t heapFloor = 64 * MiB;
constexpr std::int64_t heapPerInputByte = 8;
// Filling a table takes the engine a few dozen steps per row of some hundred bytes of text, and
// an index a few dozen more; a hundredfold margin over that still stops a statement that runs
// without end within seconds of its input's own reading time.
constexpr std::int64_t stepFloor = 100'000'000;
constexpr std::int64_t stepsPerInputByte = 20;

// The functions that dumps write values with: line breaks as char(10) inside replace(), or
// escapes inside unistr().
constexpr std::array allowedFunctions{"char", "replace", "unistr"};

bool isTable(const char *name, std::string_view table) { return name && sameColumnName(name, table); }

bool isSchemaTable(const char *name) { return isTable(name, "sqlite_master") || isTable(name, "sqlite_schema"); }

bool inMain(const char *database) { return database && sameColumnName(database, "main"); }

struct Confinement
{
    std::string refusal; // why the statement being prepared is refused; empty while it is not
    bool byKind = false; // refused for what it is rather than for a table it names
};

// Actions refused for the table they name; the others are refused for what they are, which
// tells the user more (a temporary table names the temporary schema's table first).
bool namesTable(int action)
{
    return action == SQLITE_READ || action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE
        || action == SQLITE_CREATE_TABLE || action == SQLITE_DROP_TABLE || action == SQLITE_CREATE_INDEX
        || action == SQLITE_DROP_INDEX;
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
    if (database && sameColumnName(database, "temp"))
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
        if (inMain(database)
            && (isTable(a, "OKUN") || isSchemaTable(a) || isTable(a, "sqlite_sequence")))
            return {};
        return "it writes to " + name(a) + " (only OKUN may be written)";
    case SQLITE_CREATE_TABLE:
    case SQLITE_DROP_TABLE:
        // The sequence table comes with the first AUTOINCREMENT column.
        return (isTable(a, "OKUN") || isTable(a, "sqlite_sequence")) && inMain(database) ? std::string()
                                                      : "it creates or drops the table " + name(a) + " (only OKUN may be made)";
    case SQLITE_CREATE_INDEX:
    case SQLITE_DROP_INDEX:
        return isTable(b, "OKUN") && inMain(database) ? std::string() : "it indexes " + name(b) + " (only OKUN may be made)";
    case SQLITE_FUNCTION:
        for (const char *allowed : allowedFunctions)
            if (isTable(b, allowed))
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

int authorize(void *context, int action, const char *a, const char *b, const char *database, const char *)
{
    auto &confinement = *static_cast<Confinement *>(context);
    if (action == SQLITE_PRAGMA && isTable(a, "foreign_keys") && b
        && (isTable(b, "OFF") || isTable(b, "0") || isTable(b, "false") || isTable(b, "no")))
        return SQLITE_IGNORE; // what every dump begins with; the keys are off in any case
    std::string refusal = refusalOf(action, a, b, database);
    if (refusal.empty())
        return SQLITE_OK;
    if (confinement.refusal.empty() || (!confinement.byKind && !namesTable(action))) {
        confinement.refusal = std::move(refusal);
        confinement.byKind = !namesTable(action);
    }
    return SQLITE_DENY;
}

struct Budget
{
    std::int64_t checksLeft = 0;
    bool (*stopRequested)() = nullptr;
    bool interrupted = false;
    bool exhausted = false;
};

int progress(void *context)
{
    auto &budget = *static_cast<Budget *>(context);
    if (budget.stopRequested && budget.stopRequested()) {
        budget.interrupted = true;
        return 1;
    }
    if (--budget.checksLeft < 0) {
        budget.exhausted = true;
        return 1;
    }
    return 0;
}

// The engine's heap is bounded only while the statements run: the bound is the process's.
class HeapBound final
{
public:
    explicit HeapBound(std::int64_t bytes) : m_previous(engine::api().hard_heap_limit64(bytes)) {}
    ~HeapBound() { engine::api().hard_heap_limit64(m_previous); }
    HeapBound(const HeapBound &) = delete;
    HeapBound &operator=(const HeapBound &) = delete;

private:
    std::int64_t m_previous;
};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Past blanks and comments to where the next statement begins.
const char *statementStart(const char *at, const char *end)
{
    for (;;) {
        while (at < end && blank(*at))
            ++at;
        if (end - at >= 2 && at[0] == '-' && at[1] == '-') {
            at = std::find(at, end, '\n');
        } else if (end - at >= 2 && at[0] == '/' && at[1] == '*') {
            const std::string_view rest(at + 2, static_cast<std::size_t>(end - at - 2));
            const std::size_t close = rest.find("*/");
            at = close == std::string_view::npos ? end : at + 2 + close + 2;
        } else {
            return at;
        }
    }
}

std::string_view leadingWord(const char *at, const char *end)
{
    const char *word = at;
    while (word < end && ((*word >= 'A' && *word <= 'Z') || (*word >= 'a' && *word <= 'z')))
        ++word;
    return {at, static_cast<std::size_t>(word - at)};
}

// The statement as a message quotes it: blanks folded, cut after some eighty bytes at a
// character's boundary.
std::string quoted(const char *at, const char *end)
{
    constexpr std::size_t most = 80;
    std::string text;
    bool space = false;
    for (; at < end; ++at) {
        if (blank(*at)) {
            space = !text.empty();
            continue;
        }
        if (space)
            text += ' ';
        space = false;
        if (text.size() >= most && (static_cast<unsigned char>(*at) & 0xC0) != 0x80)
            return '"' + text + "...\"";
        text += *at;
    }
    while (!text.empty() && text.back() == ';')
        text.pop_back();
    return '"' + text + '"';
}

std::string megabytes(std::int64_t bytes) { return std::to_string(bytes / MiB) + " MiB"; }

} // namespace

SqlBounds sqlBoundsFor(std::size_t inputBytes)
{
    const auto bytes = static_cast<std::int64_t>(inputBytes);
    return {std::max(heapFloor, heapPerInputByte * bytes), std::max(stepFloor, stepsPerInputByte * bytes)};
}

std::vector<SourceEntry> runConfinedSql(std::string_view sql, const SqlBounds &bounds, bool (*stopRequested)(),
                                       const ReadingReached &reached)
{
    const SqliteApi &api = engine::api();
    if (!api.canConfine())
        throw SqlInputError(SqlInputError::Kind::NoEngine, 0,
                            "the SQLite engine is too old to run SQL statements safely (3.31.0 or later is needed)");

    Confinement confinement;
    Budget budget{bounds.steps / stepsPerCheck, stopRequested};
    // The bound is set before the database is opened and lifted after it is closed.
    const HeapBound heap(bounds.heapBytes);
    const enginedb::Database db(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_PRIVATECACHE);
    sqlite3 *handle = db.handle();
    for (const auto &[option, value] : std::initializer_list<std::pair<int, int>>{
             {SQLITE_DBCONFIG_DEFENSIVE, 1},
             {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
             {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
             {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
             {SQLITE_DBCONFIG_ENABLE_VIEW, 0}}) {
        if (api.db_config(handle, option, value, nullptr) != SQLITE_OK)
            throw SqlInputError(SqlInputError::Kind::NoEngine, 0,
                                "the SQLite engine refuses to confine SQL statements: " + engine::sqlErrorMessage(handle, SQLITE_ERROR));
    }
    // No ATTACH and no VACUUM INTO (which attaches its target); sorts and the like in memory.
    api.limit(handle, SQLITE_LIMIT_ATTACHED, 0);
    db.exec("PRAGMA temp_store=MEMORY");
    api.set_authorizer(handle, authorize, &confinement);
    api.progress_handler(handle, stepsPerCheck, progress, &budget);

    const auto fault = [&](int rc, std::size_t line, const std::string &statement) -> SqlInputError {
        using Kind = SqlInputError::Kind;
        if (budget.interrupted)
            return {Kind::Interrupted, line, "interrupted"};
        if (budget.exhausted)
            return {Kind::OutOfBounds, line,
                    "the statement " + statement + " takes more work than SQL input of this size may ("
                        + std::to_string(bounds.steps / 1'000'000) + " million steps of the engine); it was stopped"};
        if ((rc & 0xFF) == SQLITE_NOMEM)
            return {Kind::OutOfBounds, line,
                    "the statement " + statement + " needs more memory than SQL input of this size may use ("
                        + megabytes(bounds.heapBytes) + "); it was stopped"};
        if (!confinement.refusal.empty())
            return {Kind::Refused, line,
                    "the statement " + statement + " is refused: " + confinement.refusal};
        return {Kind::Failed, line, "the statement " + statement + " fails: " + engine::sqlErrorMessage(handle, rc)};
    };

    // The engine copies a statement's text unless it ends in a zero byte within the length it is
    // given: each statement is handed over up to and with the text's final zero.
    const std::string text(sql);
    const char *const end = text.data() + text.size();
    const char *at = text.data();
    const char *counted = text.data();
    const char *reported = text.data();
    std::size_t line = 1;
    for (;;) {
        const char *start = statementStart(at, end);
        if (start >= end)
            break;
        line += static_cast<std::size_t>(std::count(counted, start, '\n'));
        counted = start;
        // VACUUM is not seen by the authorizer; its INTO form would write a file.
        if (sameColumnName(leadingWord(start, end), "VACUUM"))
            throw SqlInputError(SqlInputError::Kind::Refused, line,
                                "the statement " + quoted(start, std::find(start, end, ';'))
                                    + " is refused: " + outside("it vacuums the database, or copies it into a file"));
        confinement = {};
        sqlite3_stmt *statement = nullptr;
        const char *tail = nullptr;
        int rc = api.prepare_v2(handle, start, static_cast<int>(end - start) + 1, &statement, &tail);
        if (!tail || tail <= start)
            tail = end;
        if (rc == SQLITE_OK && statement) {
            // A query's rows are not needed: only what it leaves in OKUN counts.
            while ((rc = api.step(statement)) == SQLITE_ROW) {
            }
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
        }
        api.finalize(statement);
        if (rc != SQLITE_OK)
            throw fault(rc, line, quoted(start, statement ? tail : std::find(start, end, ';')));
        at = tail;
        if (reached && at - reported >= MiB) {
            reported = at;
            reached(static_cast<std::size_t>(at - text.data()));
        }
    }

    std::vector<SourceEntry> rows;
    sqlite3_stmt *select = nullptr;
    int rc = api.prepare_v2(handle, "SELECT CODE, CONTR, NAME FROM OKUN ORDER BY rowid", -1, &select, nullptr);
    if (rc != SQLITE_OK) {
        api.finalize(select);
        if ((rc & 0xFF) == SQLITE_NOMEM)
            throw fault(rc, 0, "that reads OKUN");
        throw SqlInputError(SqlInputError::Kind::NoTable, 0,
                            "the statements make no table OKUN (CODE, NAME, CONTR): " + engine::sqlErrorMessage(handle, rc));
    }
    const auto cell = [&](int column) {
        const auto *value = reinterpret_cast<const char *>(api.column_text(select, column));
        return value ? std::string(value, static_cast<std::size_t>(api.column_bytes(select, column))) : std::string();
    };
    while ((rc = api.step(select)) == SQLITE_ROW)
        rows.push_back({rows.size() + 1, cell(0), cell(1), cell(2)});
    api.finalize(select);
    if (rc != SQLITE_DONE)
        throw fault(rc, 0, "that reads OKUN");
    return rows;
}
