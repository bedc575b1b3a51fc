#include "import/sqlinput.h"

#include "import/sqlconfinement.h"
#include "import/sqllexer.h"

#include "data/enginedb.h"
#include "data/sqliteengine.h"
#include "data/stepbudget.h"
#include "data/zconnection.h"

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <optional>

namespace {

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

// The engine's heap bound is one for the process. SQL inputs therefore run one at a time: each
// holds this lock while its statements run, sets the bound under it and puts the previous one
// back before letting go, so that two runs never undo each other's bound. (Other work on the
// engine meanwhile, another run's writing say, shares the bound, which is far above what it
// needs.)
std::mutex g_heapBoundLock;

class HeapBound final
{
public:
    explicit HeapBound(std::int64_t bytes) : m_lock(g_heapBoundLock), m_previous(engine::api().hard_heap_limit64(bytes)) {}
    ~HeapBound() { engine::api().hard_heap_limit64(m_previous); }
    HeapBound(const HeapBound &) = delete;
    HeapBound &operator=(const HeapBound &) = delete;

private:
    std::lock_guard<std::mutex> m_lock;
    std::int64_t m_previous;
};

std::string megabytes(std::int64_t bytes) { return std::to_string(bytes / MiB) + " MiB"; }

} // namespace

SqlBounds sqlBoundsFor(std::size_t inputBytes)
{
    const auto bytes = static_cast<std::int64_t>(inputBytes);
    return {std::max(heapFloor, heapPerInputByte * bytes), std::max(stepFloor, stepsPerInputByte * bytes)};
}

std::vector<SourceEntry> runConfinedSql(std::string_view sql, const SqlBounds &bounds, const ImportStop *stop,
                                        const ReadingReached &reached)
{
    const SqliteApi &api = engine::api();
    if (!api.canConfine())
        throw SqlInputError(SqlInputError::Kind::NoEngine, 0,
                            "the SQLite engine is too old to run SQL statements safely (3.31.0 or later is needed)");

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
    SqlConfinement confinement;
    confinement.install(handle);
    // One budget for all the statements together.
    StepBudget budget;
    budget.start(bounds.steps, 0, stop ? &stop->flag() : nullptr);
    budget.install(handle);

    const auto fault = [&](const EDatabaseError &error, std::size_t line, const std::string &statement) -> SqlInputError {
        using Kind = SqlInputError::Kind;
        if (budget.stopped() == StepBudget::Stop::Asked)
            return {Kind::Interrupted, line, "interrupted"};
        if (budget.stopped() == StepBudget::Stop::Steps)
            return {Kind::OutOfBounds, line,
                    "the statement " + statement + " takes more work than SQL input of this size may ("
                        + std::to_string(bounds.steps / 1'000'000) + " million steps of the engine); it was stopped"};
        if (error.engineCode() == SQLITE_NOMEM)
            return {Kind::OutOfBounds, line,
                    "the statement " + statement + " needs more memory than SQL input of this size may use ("
                        + megabytes(bounds.heapBytes) + "); it was stopped"};
        if (!confinement.refusal().empty())
            return {Kind::Refused, line, "the statement " + statement + " is refused: " + confinement.refusal()};
        return {Kind::Failed, line, "the statement " + statement + " fails: " + error.what()};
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
        const char *start = sqllexer::statementStart(at, end);
        if (start >= end)
            break;
        line += static_cast<std::size_t>(std::count(counted, start, '\n'));
        counted = start;
        if (sameColumnName(sqllexer::leadingWord(start, end), "VACUUM"))
            throw SqlInputError(SqlInputError::Kind::Refused, line,
                                "the statement " + sqllexer::quoted(start, std::find(start, end, ';'))
                                    + " is refused: " + SqlConfinement::vacuumRefusal());
        confinement.clear();
        const char *tail = nullptr;
        bool prepared = false;
        try {
            enginedb::Statement statement(handle, std::string_view(start, static_cast<std::size_t>(end - start) + 1), &tail);
            prepared = true;
            if (!tail || tail <= start)
                tail = end;
            // A query's rows are not needed: only what it leaves in OKUN counts.
            while (statement.step()) {
            }
        } catch (const EDatabaseError &error) {
            throw fault(error, line, sqllexer::quoted(start, prepared ? tail : std::find(start, end, ';')));
        }
        at = tail;
        if (reached && at - reported >= MiB) {
            reported = at;
            reached(static_cast<std::size_t>(at - text.data()));
        }
    }

    std::vector<SourceEntry> rows;
    std::optional<enginedb::Statement> select;
    try {
        select.emplace(handle, "SELECT CODE, CONTR, NAME FROM OKUN ORDER BY rowid");
    } catch (const EDatabaseError &error) {
        if (error.engineCode() == SQLITE_NOMEM)
            throw fault(error, 0, "that reads OKUN");
        throw SqlInputError(SqlInputError::Kind::NoTable, 0,
                            std::string("the statements make no table OKUN (CODE, NAME, CONTR): ") + error.what());
    }
    try {
        while (select->step())
            rows.push_back({rows.size() + 1, select->text(0), select->text(1), select->text(2)});
    } catch (const EDatabaseError &error) {
        throw fault(error, 0, "that reads OKUN");
    }
    return rows;
}
