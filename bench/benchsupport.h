#pragma once

// Shared set-up of the benchmarks: a run folder in /tmp with the engine and a generated classifier.
#include "data/platform.h"
#include "data/sqliteengine.h"
#include "tests/support/generator.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace benchsupport {

// The number of rows a benchmark works on: `rows`, unless the environment variable
// OKUN_BENCH_ROWS gives another number (the test command's smoke run uses a small table).
inline int benchRows(int rows)
{
    const char *setting = std::getenv("OKUN_BENCH_ROWS");
    if (!setting || !*setting)
        return rows;
    const std::string_view text(setting);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > maxGeneratedRows)
        throw std::invalid_argument("OKUN_BENCH_ROWS must be a number of rows from 1 to "
                                    + std::to_string(maxGeneratedRows) + ", not \"" + std::string(text) + '"');
    return value;
}

// Makes (once, then reuses) a folder holding BASE/libsqlite3.so and BASE/okun.db with `rows`
// generated rows, makes it the current directory and loads the engine from it. Files are made
// under a name of their own and then renamed, so that programs running at the same time never
// see half a file.
inline void enterGeneratedClassifier(int rows, GeneratedNames names = GeneratedNames::MayRepeat,
                                     GeneratedOrder order = GeneratedOrder::CodeOrder)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path()
        / ("okun-bench-" + std::to_string(rows) + (names == GeneratedNames::Distinct ? "-distinct" : "")
           + (order == GeneratedOrder::Shuffled ? "-shuffled" : ""));
    const fs::path base = folder / "BASE";
    fs::create_directories(base);
    fs::current_path(folder);
    const std::string own = ".part" + std::to_string(::getpid());

    const fs::path engineFile = fs::path(platform::engineLibraryLocation());
    if (!fs::exists(engineFile) || fs::last_write_time(engineFile) < fs::last_write_time(OKUN_BENCH_ENGINE)) {
        fs::copy_file(OKUN_BENCH_ENGINE, engineFile.string() + own, fs::copy_options::overwrite_existing);
        fs::rename(engineFile.string() + own, engineFile);
    }
    engine::load(platform::engineLibraryLocation());

    const std::string ready = "BASE/okun.db.ready";
    if (!fs::exists(ready)) {
        const std::string database = platform::databaseLocation();
        fs::remove(database + own);
        generateClassifier(database + own, rows, 20261215u, names, order);
        fs::rename(database + own, database);
        std::ofstream{ready} << "generated\n";
    }
}

// Throws when an engine call of a reference fails, so that the benchmark stops instead of
// timing nothing.
inline void check(int code, int expected, sqlite3 *db, const char *what)
{
    if (code != expected)
        throw std::runtime_error(std::string("the reference failed at ") + what + ": "
                                 + engine::sqlErrorMessage(db, code));
}

// The physical reference: the table read through the C API alone (prepare, step, the text
// of the three columns), with nothing kept. Returns the bytes of text read.
inline std::size_t bareScan()
{
    const SqliteApi &api = engine::api();
    sqlite3 *db = nullptr;
    check(api.open_v2(platform::databaseLocation(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK, db, "open");
    sqlite3_stmt *statement = nullptr;
    check(api.prepare_v2(db, "SELECT * FROM OKUN", -1, &statement, nullptr), SQLITE_OK, db, "prepare");
    std::size_t bytes = 0;
    std::size_t rows = 0;
    int code = SQLITE_ROW;
    while ((code = api.step(statement)) == SQLITE_ROW) {
        ++rows;
        for (int column = 0; column < 3; ++column) {
            benchmark::DoNotOptimize(api.column_text(statement, column));
            bytes += static_cast<std::size_t>(api.column_bytes(statement, column));
        }
    }
    api.finalize(statement);
    check(code, SQLITE_DONE, db, "step");
    api.close(db);
    if (rows == 0)
        throw std::runtime_error("the reference read no rows");
    return bytes;
}

inline double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs the reference and the operation one after the other in each iteration, so that both see
// the same machine state, and reports the reference's time as `referenceCounter`, the
// operation's as op_ms and their ratio as `ratioCounter`; `check` says what went wrong, if
// anything, and stops the case.
inline void measureBeside(benchmark::State &state, const char *referenceCounter, const std::function<void()> &reference,
                          const std::function<void()> &operation, const std::function<const char *()> &check,
                          const char *ratioCounter)
{
    double referenceMs = 0;
    double operationMs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        reference();
        referenceMs += millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        operation();
        operationMs += millisecondsSince(start);
        if (const char *error = check()) {
            state.SkipWithError(error);
            return;
        }
    }
    const double n = double(state.iterations());
    state.counters[referenceCounter] = referenceMs / n;
    state.counters["op_ms"] = operationMs / n;
    state.counters[ratioCounter] = operationMs / referenceMs;
}

} // namespace benchsupport
