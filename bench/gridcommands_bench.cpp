// The grid commands' walks over a million-row classifier, each beside a bare scan of the same
// rows through the C API in the same run: a find step that tests every record, applying a
// LIKE condition, and the quick-filter walk with the value lists made of what it noted.
#include "bench/benchsupport.h"
#include "data/dt1.h"
#include "ui/main/core/gridfilter.h"
#include "ui/main/core/gridfind.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <iterator>
#include <string_view>
#include <vector>

namespace {

const int rows = benchsupport::benchRows(1'000'000);

TData1 &openClassifier()
{
    static TData1 *data = [] {
        benchsupport::enterGeneratedClassifier(rows);
        auto *d = new TData1;
        d->openSequence();
        return d;
    }();
    return *data;
}

// The operation beside a bare scan of the table in each iteration.
void measure(benchmark::State &state, const std::function<void()> &operation, const std::function<const char *()> &check)
{
    benchsupport::measureBeside(
        state, "scan_ms", [] { benchmark::DoNotOptimize(benchsupport::bareScan()); }, operation, check, "op_to_scan");
}

// "All" with nothing matching tests every record; most names begin with the same words as the
// text, so the folded comparison runs deep before it fails.
void BM_FindStepAllNoMatch(benchmark::State &state)
{
    ZTable &table = openClassifier().ZTableCODEVDT;
    table.setRecNo(rows / 2);
    const FindRequest find{FieldNAME, "Услуги по ремонту нет такой", false, true, FindDirection::All};
    bool found = true;
    measure(
        state, [&] { found = findStep(table, find); },
        [&]() -> const char * {
            if (found || table.recNo() != rows / 2)
                return "the step found something or moved";
            return nullptr;
        });
}
BENCHMARK(BM_FindStepAllNoMatch)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ApplyLikeCondition(benchmark::State &state)
{
    ZTable &table = openClassifier().ZTableCODEVDT;
    GridFilter filter;
    filter.attach(&table);
    const std::vector<FilterRow> dialog = {{FieldNAME, " LIKE ", "*ремонт*обув*", FilterConnector::And}};
    int shown = 0;
    measure(
        state,
        [&] {
            filter.applyFilterRows(dialog);
            shown = table.recordCount();
            filter.setFilteringOn(false);
        },
        [&]() -> const char * { return shown > 0 && shown < rows ? nullptr : "the condition kept all or nothing"; });
    state.counters["shown"] = shown;
}
BENCHMARK(BM_ApplyLikeCondition)->Unit(benchmark::kMillisecond)->Iterations(5);

// Ctrl+Q's walk, which notes the shown records, then the three value lists made of them, as
// opening each column's list makes it; walk_ms is the walk alone.
void BM_QuickFilterWalk(benchmark::State &state)
{
    ZTable &table = openClassifier().ZTableCODEVDT;
    GridFilter filter;
    filter.attach(&table);
    const int fields[] = {FieldCODE, FieldCONTR, FieldNAME};
    std::vector<std::vector<std::string_view>> lists(std::size(fields));
    double walkMs = 0;
    measure(
        state,
        [&] {
            const auto start = std::chrono::steady_clock::now();
            const QuickFilterRecords records = filter.showQuickFilter();
            walkMs += benchsupport::millisecondsSince(start);
            for (std::size_t i = 0; i < std::size(fields); ++i)
                lists[i] = records.values(table, fields[i]);
        },
        [&]() -> const char * {
            if (lists[0].size() != std::size_t(rows) || lists[1].size() != 10)
                return "wrong value lists";
            return nullptr;
        });
    state.counters["walk_ms"] = walkMs / double(state.iterations());
    state.counters["name_values"] = double(lists[2].size());
}
BENCHMARK(BM_QuickFilterWalk)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
