// The whole okunmkdb command importing the classifier's published text, beside a bare
// prepared-insert loop of the same rows: the engine's floor for writing them.
//
// The command runs as a process of its own, a fresh one each time, and is timed from its start
// to its exit: reading, checking, writing and committing the file, and whatever the process
// costs around them. Its text is in the page cache. The loop runs in this process on the rows
// already in memory: one prepared INSERT bound with SQLITE_STATIC (enginedb::Statement), in
// one transaction of a new file with the import's own settings, then the commit and the close.
// OKUN_BENCH_OTHER_MKDB may name another build of okunmkdb (an earlier one, say) to time beside
// it in each iteration, on the same file.
#include "bench/benchsupport.h"
#include "data/enginedb.h"
#include "data/platform.h"
#include "data/sqliteengine.h"
#include "import/importwrite.h"
#include "tests/support/generator.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char **environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

// A folder of its own holding BASE/ with the engine and the generated text; the rows the text
// holds, as the import must read them, are returned for the reference loop.
std::vector<GeneratedEntry> enterImportFolder(int rows)
{
    const fs::path folder = fs::temp_directory_path() / ("okun-bench-import-" + std::to_string(rows) + "-"
                                                         + std::to_string(::getpid()));
    fs::create_directories(folder / "BASE");
    fs::current_path(folder);
    fs::copy_file(OKUN_BENCH_ENGINE, platform::engineLibraryLocation(), fs::copy_options::overwrite_existing);
    engine::load(platform::engineLibraryLocation());
    std::ofstream out("okun.txt", std::ios::binary);
    std::vector<GeneratedEntry> entries = writePublishedText(out, rows, 20261215u);
    out.close();
    if (!out)
        throw std::runtime_error("the published text could not be written");
    return entries;
}

void leaveImportFolder()
{
    const fs::path folder = fs::current_path();
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(folder);
}

// The physical reference: the same rows, already in memory, through one prepared INSERT in one
// transaction, with the import's own settings for the file.
void insertLoop(const std::vector<GeneratedEntry> &rows, const std::string &file)
{
    enginedb::Database db(file);
    db.exec(importWriteSettings);
    db.exec(importTableStatement);
    db.exec("BEGIN");
    {
        enginedb::Statement insert(db, "INSERT INTO OKUN (CODE, NAME, CONTR) VALUES (?1, ?2, ?3)");
        for (const GeneratedEntry &row : rows) {
            insert.bind(1, row.code);
            insert.bind(2, row.name);
            insert.bind(3, row.contr);
            insert.run();
        }
    }
    db.exec("COMMIT");
    db.close();
}

std::string fileText(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// `okunmkdb okun.txt BASE/okun.db` as a process of its own; returns its time from the spawn to
// its end. Throws when it fails or does not say that it wrote every row without a problem.
double runImport(const std::string &command, std::size_t rows)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "import.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "import.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string program = command;
    std::string text = "okun.txt";
    std::string database = "BASE/okun.db";
    char *arguments[] = {program.data(), text.data(), database.data(), nullptr};

    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ);
    int status = 0;
    const bool waited = spawned == 0 && ::waitpid(child, &status, 0) == child;
    const double ms = milliseconds(Clock::now() - start);
    posix_spawn_file_actions_destroy(&actions);

    if (!waited)
        throw std::runtime_error("okunmkdb could not be started");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("okunmkdb failed: " + fileText("import.err"));
    const std::string expected = "okun.txt: published text in utf-8, " + std::to_string(rows)
                                 + (rows == 1 ? " entry" : " entries") + ", 0 problems\nBASE/okun.db: written\n";
    if (const std::string said = fileText("import.out"); said != expected)
        throw std::runtime_error("okunmkdb said \"" + said + "\", not that it wrote " + std::to_string(rows)
                                 + " entries without a problem");
    return ms;
}

// The rows of the written table, to see that the command wrote what the loop wrote.
std::size_t rowsIn(const std::string &file)
{
    enginedb::Database db(file, SQLITE_OPEN_READONLY);
    enginedb::Statement count(db, "SELECT count(*) FROM OKUN");
    return count.step() ? std::stoul(count.text(0)) : 0;
}

// Each iteration runs the reference loop and then the command, so that both see the same
// machine and page cache. The case's time is the command's.
void BM_ImportVsInsertLoop(benchmark::State &state)
{
    const int rows = benchsupport::benchRows(maxGeneratedRows);
    std::vector<GeneratedEntry> entries;
    try {
        entries = enterImportFolder(rows);
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
        return;
    }
    const char *other = std::getenv("OKUN_BENCH_OTHER_MKDB");
    double loopMs = 0;
    double importMs = 0;
    double otherMs = 0;
    for (auto _ : state) {
        try {
            fs::remove("BASE/reference.db");
            fs::remove("BASE/okun.db");
            const Clock::time_point start = Clock::now();
            insertLoop(entries, "BASE/reference.db");
            loopMs += milliseconds(Clock::now() - start);
            const double ms = runImport(OKUN_MKDB, entries.size());
            importMs += ms;
            state.SetIterationTime(ms / 1000.0);
            if (rowsIn("BASE/okun.db") != entries.size())
                throw std::runtime_error("the written table does not hold every row");
            if (other && *other) {
                fs::remove("BASE/okun.db");
                otherMs += runImport(other, entries.size());
            }
        } catch (const std::exception &error) {
            state.SkipWithError(error.what());
            break;
        }
    }
    leaveImportFolder();
    if (state.error_occurred())
        return;
    const double n = double(state.iterations());
    state.counters["insert_loop_ms"] = loopMs / n;
    state.counters["import_ms"] = importMs / n;
    state.counters["import_to_insert_loop"] = importMs / loopMs;
    if (other && *other) {
        state.counters["other_mkdb_ms"] = otherMs / n;
        state.counters["other_mkdb_to_insert_loop"] = otherMs / loopMs;
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ImportVsInsertLoop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
