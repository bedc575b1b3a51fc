// Importing the classifier's published text beside a bare prepared-insert loop of the same rows.
#include "bench/benchsupport.h"
#include "data/platform.h"
#include "data/sqliteengine.h"
#include "tests/support/generator.h"
#include "import/classifierimport.h"
#include "import/importwrite.h"
#include "data/enginedb.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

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
    return writePublishedText(out, rows, 20261215u);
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

// Each iteration runs the reference loop and the import one after the other, so that both see
// the same machine and page cache; the import reads, decodes, parses, checks and writes.
void BM_ImportVsInsertLoop(benchmark::State &state)
{
    const int rows = benchsupport::benchRows(maxGeneratedRows);
    const std::vector<GeneratedEntry> entries = enterImportFolder(rows);
    double loopMs = 0;
    double importMs = 0;
    for (auto _ : state) {
        fs::remove("BASE/reference.db");
        fs::remove("BASE/okun.db");
        auto start = std::chrono::steady_clock::now();
        insertLoop(entries, "BASE/reference.db");
        loopMs += benchsupport::millisecondsSince(start);

        ImportOptions options;
        options.input = "okun.txt";
        options.database = "BASE/okun.db";
        std::ostringstream problems;
        start = std::chrono::steady_clock::now();
        const ImportSummary summary = importClassifier(options, problems);
        importMs += benchsupport::millisecondsSince(start);
        if (!summary.written || summary.entries != entries.size() || summary.problems != 0) {
            state.SkipWithError(("the import did not write every row: " + problems.str()).c_str());
            break;
        }
    }
    leaveImportFolder();
    const double n = double(state.iterations());
    state.counters["insert_loop_ms"] = loopMs / n;
    state.counters["import_ms"] = importMs / n;
    state.counters["import_to_insert_loop"] = importMs / loopMs;
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ImportVsInsertLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
