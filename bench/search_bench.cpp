// The classifier search on 1,000,000 rows: the first step beside the engine's own run of the
// same statement, and a further step (next match and locate).
#include "bench/benchsupport.h"
#include "data/dt1.h"
#include "ui/main/core/classifiersearch.h"
#include "ui/main/core/searchtext.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

const int rows = benchsupport::benchRows(1'000'000);

// The engine alone: prepare, bind the same three values, step through every match. The first
// match's code goes to `first`, and every code to `codes` when one is given.
int engineRun(TData1 &data, const std::string &text, std::string &first, std::vector<std::string> *codes = nullptr)
{
    const SqliteApi &api = engine::api();
    sqlite3 *db = data.ZConnectionDict.handle();
    const searchtext::Parameters p = searchtext::parameters(text);
    sqlite3_stmt *statement = nullptr;
    using benchsupport::check;
    check(api.prepare_v2(db, searchtext::statement.data(), int(searchtext::statement.size()), &statement, nullptr),
          SQLITE_OK, db, "prepare");
    check(api.bind_text(statement, 1, p.nameLower.data(), int(p.nameLower.size()), SQLITE_TRANSIENT), SQLITE_OK, db, "bind");
    check(api.bind_text(statement, 2, p.nameCapitalised.data(), int(p.nameCapitalised.size()), SQLITE_TRANSIENT),
          SQLITE_OK, db, "bind");
    check(api.bind_text(statement, 3, p.codePrefix.data(), int(p.codePrefix.size()), SQLITE_TRANSIENT), SQLITE_OK, db, "bind");
    int matches = 0;
    int code = SQLITE_ROW;
    first.clear();
    while ((code = api.step(statement)) == SQLITE_ROW) {
        const char *value = reinterpret_cast<const char *>(api.column_text(statement, 0));
        benchmark::DoNotOptimize(value);
        value = value ? value : "";
        if (matches == 0)
            first = value;
        if (codes)
            codes->emplace_back(value);
        ++matches;
    }
    api.finalize(statement);
    check(code, SQLITE_DONE, db, "step");
    return matches;
}

std::string shown(std::optional<std::string_view> code) { return code ? std::string(*code) : std::string("no record"); }

void BM_FirstStepVsEngine(benchmark::State &state, const std::string &text)
{
    benchsupport::enterGeneratedClassifier(rows);
    TData1 data;
    data.openSequence();
    double engineMs = 0;
    double stepMs = 0;
    int matches = 0;
    std::string first;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        matches = engineRun(data, text, first);
        engineMs += benchsupport::millisecondsSince(start);

        std::int16_t findStarted = 0;
        start = std::chrono::steady_clock::now();
        const bool located = classifierSearchStep(data, text, findStarted);
        benchmark::DoNotOptimize(located);
        stepMs += benchsupport::millisecondsSince(start);

        // The step must have opened the query on the engine's matches and landed on the first.
        const auto landed = data.ZTableCODEVDT.currentValue(FieldCODE);
        if (findStarted != 1 || data.ZReadOnlyQueryFind.recordCount() != matches || located != (matches > 0)
            || (matches > 0 && landed != first)) {
            state.SkipWithError(("the search step holds " + std::to_string(data.ZReadOnlyQueryFind.recordCount())
                                 + " matches and landed on " + shown(landed) + "; the engine found "
                                 + std::to_string(matches) + (matches > 0 ? ", the first " + first : ""))
                                    .c_str());
            break;
        }
    }
    const double n = double(state.iterations());
    state.counters["matches"] = matches;
    state.counters["engine_ms"] = engineMs / n;
    state.counters["step_ms"] = stepMs / n;
    state.counters["step_to_engine"] = stepMs / engineMs;
}
BENCHMARK_CAPTURE(BM_FirstStepVsEngine, words, std::string("ремонт обуви"))->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FirstStepVsEngine, common_word, std::string("ремонт"))->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FirstStepVsEngine, code_prefix, std::string("0123"))->Unit(benchmark::kMillisecond)->Iterations(5);
// Every row a match: the most the search sorts and holds.
BENCHMARK_CAPTURE(BM_FirstStepVsEngine, every_row, std::string("%"))->Unit(benchmark::kMillisecond)->Iterations(3);

// Further presses: the next row of the open query and a locate in the table.
void BM_FurtherStep(benchmark::State &state)
{
    benchsupport::enterGeneratedClassifier(rows);
    TData1 data;
    data.openSequence();
    std::string first;
    std::vector<std::string> codes;
    engineRun(data, "ремонт", first, &codes);
    if (codes.empty()) {
        state.SkipWithError("the engine found no match for the benchmark's text");
        return;
    }
    std::int16_t findStarted = 0;
    classifierSearchStep(data, "ремонт", findStarted);
    // Each press goes to the engine's next match, and to the first after the last.
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(classifierSearchStep(data, "ремонт", findStarted));
        next = (next + 1) % codes.size();
        if (const auto landed = data.ZTableCODEVDT.currentValue(FieldCODE); landed != codes[next]) {
            state.SkipWithError(("a further step landed on " + shown(landed) + ", not on " + codes[next]).c_str());
            break;
        }
    }
}
BENCHMARK(BM_FurtherStep)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
