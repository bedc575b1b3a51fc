// Opening the classifier table beside a bare scan of the same rows through the C API.
#include "bench/benchsupport.h"
#include "data/dt1.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace {

constexpr int rows = 1'000'000;

// Each iteration runs the bare scan and the table's open one after the other, so that both
// see the same page cache and the ratio compares like with like.
void BM_TableOpenVsBareScan(benchmark::State &state)
{
    benchsupport::enterGeneratedClassifier(rows);
    double scanMs = 0;
    double openMs = 0;
    double overheadPerRow = 0;
    double heapPerRow = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(benchsupport::bareScan());
        scanMs += benchsupport::millisecondsSince(start);

        TData1 data;
        data.ZConnectionDict.setDatabase(platform::databaseLocation());
        data.ZConnectionDict.setLibraryLocation(platform::engineLibraryLocation());
        data.ZConnectionDict.connect();
        const std::size_t heapBefore = mallinfo2().uordblks + mallinfo2().hblkhd;
        start = std::chrono::steady_clock::now();
        data.ZTableCODEVDT.open();
        openMs += benchsupport::millisecondsSince(start);
        const std::size_t heapAfter = mallinfo2().uordblks + mallinfo2().hblkhd;
        const ZTable &table = data.ZTableCODEVDT;
        overheadPerRow = double(table.overheadBytes()) / table.recordCount();
        heapPerRow = (double(heapAfter - heapBefore) - double(table.textBytes())) / table.recordCount();
        if (table.recordCount() != rows)
            state.SkipWithError("wrong row count");
    }
    const double n = double(state.iterations());
    state.counters["scan_ms"] = scanMs / n;
    state.counters["open_ms"] = openMs / n;
    state.counters["open_to_scan"] = openMs / scanMs;
    state.counters["overhead_B_per_row"] = overheadPerRow;
    state.counters["heap_beyond_text_B_per_row"] = heapPerRow;
}
BENCHMARK(BM_TableOpenVsBareScan)->Unit(benchmark::kMillisecond)->Iterations(5);

// Locating a code through the key index, and moving to the last record.
void BM_LocateAndNavigate(benchmark::State &state)
{
    benchsupport::enterGeneratedClassifier(rows);
    TData1 data;
    data.openSequence();
    ZTable &table = data.ZTableCODEVDT;
    const std::string lastCode(table.displayText(table.rowAt(table.recordCount() - 1), FieldCODE));
    for (auto _ : state) {
        table.first();
        benchmark::DoNotOptimize(table.locate(std::string_view(lastCode)));
        table.last();
    }
}
BENCHMARK(BM_LocateAndNavigate)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
