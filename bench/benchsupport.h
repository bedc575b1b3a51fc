#pragma once

// Shared set-up of the benchmarks: a run folder in /tmp with the engine and a generated classifier.
#include "data/platform.h"
#include "data/sqliteengine.h"
#include "tools/classifier.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace benchsupport {

// Makes (once, then reuses) a folder holding BASE/libsqlite3.so and BASE/okun.db with `rows`
// generated rows, makes it the current directory and loads the engine from it.
inline void enterGeneratedClassifier(int rows, GeneratedNames names = GeneratedNames::MayRepeat)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path()
        / ("okun-bench-" + std::to_string(rows) + (names == GeneratedNames::Distinct ? "-distinct" : ""));
    const fs::path base = folder / "BASE";
    fs::create_directories(base);
    fs::copy_file(OKUN_BENCH_ENGINE, base / fs::path(platform::engineLibraryLocation()).filename(),
                  fs::copy_options::update_existing);
    fs::current_path(folder);
    engine::load(platform::engineLibraryLocation());
    const std::string ready = "BASE/okun.db.ready";
    if (!fs::exists(ready)) {
        fs::remove(platform::databaseLocation());
        generateClassifier(platform::databaseLocation(), rows, 20261215u, names);
        std::ofstream{ready} << "generated\n";
    }
}

// The physical reference: the table read through the C API alone (prepare, step, the text
// of the three columns), with nothing kept.
inline std::size_t bareScan()
{
    const SqliteApi &api = engine::api();
    sqlite3 *db = nullptr;
    api.open(platform::databaseLocation(), &db);
    sqlite3_stmt *statement = nullptr;
    api.prepare_v2(db, "SELECT * FROM OKUN", -1, &statement, nullptr);
    std::size_t bytes = 0;
    while (api.step(statement) == SQLITE_ROW) {
        for (int column = 0; column < 3; ++column) {
            benchmark::DoNotOptimize(api.column_text(statement, column));
            bytes += static_cast<std::size_t>(api.column_bytes(statement, column));
        }
    }
    api.finalize(statement);
    api.close(db);
    return bytes;
}

inline double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace benchsupport
