// Opening the classifier table beside a bare scan of the same rows through the C API, for a
// table read in code order (the rows are their own key index) and for one whose rows are out of
// code order (the open builds a hash index over the codes).
#include "bench/benchsupport.h"
#include "data/dt1.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

namespace {

const int rows = benchsupport::benchRows(1'000'000);

// What the process holds from the heap and from the table's large blocks, which come straight
// from the system.
std::size_t heldBytes()
{
    const auto heap = mallinfo2();
    return heap.uordblks + heap.hblkhd + platform::largeBytesHeld();
}

// Each open gets memory of its own from the system (the table releases it at close), so that
// every iteration pays for its memory as the program's one open at start-up does: this counts
// what that costs in page faults.
long minorPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The rows out of code order somewhere, which is what a shuffled table must show.
bool rowsOutOfCodeOrder(const ZTable &table)
{
    for (int record = 1; record < table.recordCount(); ++record) {
        if (table.displayText(table.rowAt(record), FieldCODE) < table.displayText(table.rowAt(record - 1), FieldCODE))
            return true;
    }
    return false;
}

// Each iteration runs the bare scan and the table's open one after the other, so that both
// see the same page cache and the ratio compares like with like.
void BM_TableOpenVsBareScan(benchmark::State &state, GeneratedOrder order)
{
    benchsupport::enterGeneratedClassifier(rows, GeneratedNames::MayRepeat, order);
    double scanMs = 0;
    double openMs = 0;
    double overheadPerRow = 0;
    double heapPerRow = 0;
    long openFaults = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(benchsupport::bareScan());
        scanMs += benchsupport::millisecondsSince(start);

        TData1 data;
        data.ZConnectionDict.setDatabase(platform::databaseLocation());
        data.ZConnectionDict.setLibraryLocation(platform::engineLibraryLocation());
        data.ZConnectionDict.connect();
        const std::size_t heapBefore = heldBytes();
        const long faultsBefore = minorPageFaults();
        start = std::chrono::steady_clock::now();
        data.ZTableCODEVDT.open();
        openMs += benchsupport::millisecondsSince(start);
        openFaults = minorPageFaults() - faultsBefore;
        const std::size_t heapAfter = heldBytes();
        ZTable &table = data.ZTableCODEVDT;
        overheadPerRow = double(table.overheadBytes()) / table.recordCount();
        heapPerRow = (double(heapAfter - heapBefore) - double(table.textBytes())) / table.recordCount();
        if (table.recordCount() != rows) {
            state.SkipWithError("wrong row count");
            return;
        }
        if (rowsOutOfCodeOrder(table) != (order == GeneratedOrder::Shuffled)) {
            state.SkipWithError("the rows are not in the order the case is about");
            return;
        }
        const std::string lastCode(table.displayText(table.rowAt(rows - 1), FieldCODE));
        if (!table.locate(std::string_view(lastCode)) || table.recNo() != rows - 1) {
            state.SkipWithError("the key index does not find the last code");
            return;
        }
    }
    const double n = double(state.iterations());
    state.counters["scan_ms"] = scanMs / n;
    state.counters["open_ms"] = openMs / n;
    state.counters["open_to_scan"] = openMs / scanMs;
    state.counters["overhead_B_per_row"] = overheadPerRow;
    state.counters["heap_beyond_text_B_per_row"] = heapPerRow;
    state.counters["open_page_faults"] = double(openFaults);
}
BENCHMARK_CAPTURE(BM_TableOpenVsBareScan, code_order, GeneratedOrder::CodeOrder)
    ->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_TableOpenVsBareScan, shuffled, GeneratedOrder::Shuffled)
    ->Unit(benchmark::kMillisecond)->Iterations(5);

// Locating the code of the last row through the key index, and moving to the last record.
void BM_LocateAndNavigate(benchmark::State &state, GeneratedOrder order)
{
    benchsupport::enterGeneratedClassifier(rows, GeneratedNames::MayRepeat, order);
    TData1 data;
    data.openSequence();
    ZTable &table = data.ZTableCODEVDT;
    const std::string lastCode(table.displayText(table.rowAt(table.recordCount() - 1), FieldCODE));
    for (auto _ : state) {
        table.first();
        if (!table.locate(std::string_view(lastCode))) {
            state.SkipWithError("the code was not found");
            return;
        }
        table.last();
    }
}
BENCHMARK_CAPTURE(BM_LocateAndNavigate, code_order, GeneratedOrder::CodeOrder)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LocateAndNavigate, shuffled, GeneratedOrder::Shuffled)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
