// The grid's commands as the user meets them on a million-row classifier of distinct names:
// Ctrl+Q until the grid answers keys again, beside a bare scan of the same rows; the first
// opening of the NAME value list after Ctrl+Q, with its million entries, and scrolling it; and
// fitting the column widths.
#include "bench/benchsupport.h"
#include "bench/widgetbench.h"
#include "data/dt1.h"
#include "ui/main/gridheader.h"
#include "ui/main/gridmodel.h"
#include "ui/main/gridtextwidth.h"
#include "ui/main/quickfilterlist.h"
#include "ui/main/rxdbgrid.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QScrollBar>

#include <random>

namespace {

const int rows = benchsupport::benchRows(1'000'000);

GridWindow &window()
{
    return shownGrid(rows, GeneratedNames::Distinct);
}

// Ctrl+Q as the keyboard delivers it to the grid, and everything it leaves pending handled (the
// grid's repaint among them): from then on the grid answers the next key.
void pressCtrlQ(TRxDBGrid &grid)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
    QCoreApplication::sendEvent(&grid, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Q, Qt::ControlModifier);
    QCoreApplication::sendEvent(&grid, &release);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void BM_QuickFilterKeyVsBareScan(benchmark::State &state)
{
    TRxDBGrid &grid = window().grid;
    grid.setFocus();
    double scanMs = 0;
    double keyMs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(benchsupport::bareScan());
        scanMs += benchsupport::millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        pressCtrlQ(grid);
        keyMs += benchsupport::millisecondsSince(start);
        // Untimed: the lists, which may be made only now, hold every name and the ten digits.
        if (!grid.quickFilterShown() || grid.quickFilterValues(GridColumnName).size() != std::size_t(rows)
            || grid.quickFilterValues(GridColumnContr).size() != 10) {
            state.SkipWithError("wrong value lists");
            return;
        }
    }
    const double n = double(state.iterations());
    state.counters["scan_ms"] = scanMs / n;
    state.counters["ctrl_q_ms"] = keyMs / n;
    state.counters["ctrl_q_to_scan"] = keyMs / scanMs;
}
BENCHMARK(BM_QuickFilterKeyVsBareScan)->Unit(benchmark::kMillisecond)->Iterations(3);

// Ctrl+Q (untimed), then from the click in the NAME filter cell to the list painted: the first
// opening after each Ctrl+Q. Then jumps to random places in the list, each painted.
void BM_OpenNameValueList(benchmark::State &state)
{
    TRxDBGrid &grid = window().grid;
    grid.setFocus();
    double openMs = 0;
    double scrollMs = 0;
    constexpr int jumps = 50;
    std::mt19937 random(7);
    for (auto _ : state) {
        state.PauseTiming();
        pressCtrlQ(grid);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        emit grid.titleHeader()->filterCellClicked(GridColumnName);
        QuickFilterList *list = grid.quickFilterList();
        if (!list) {
            state.SkipWithError("no list opened");
            return;
        }
        list->view()->viewport()->repaint();
        openMs += benchsupport::millisecondsSince(start);
        if (list->view()->model()->rowCount() != rows + 1) {
            state.SkipWithError("wrong number of entries");
            return;
        }

        QScrollBar *bar = list->view()->verticalScrollBar();
        const auto scrollStart = std::chrono::steady_clock::now();
        for (int jump = 0; jump < jumps; ++jump) {
            bar->setValue(static_cast<int>(random() % static_cast<unsigned>(bar->maximum() + 1)));
            list->view()->viewport()->repaint();
        }
        scrollMs += benchsupport::millisecondsSince(scrollStart);
        list->close();
        QApplication::processEvents();
    }
    const double n = double(state.iterations());
    state.counters["open_ms"] = openMs / n;
    state.counters["scroll_paint_ms"] = scrollMs / n / jumps;
}
BENCHMARK(BM_OpenNameValueList)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FitColumnWidths(benchmark::State &state)
{
    TRxDBGrid &grid = window().grid;
    grid.runCommand(TRxDBGridCommand::rxgcHideQuickFilter);
    for (auto _ : state) {
        // Puts the widths back to 100 so that each iteration fits from the same start; this reset
        // is part of the benchmark's time.
        for (int column = 0; column < GridColumnCount; ++column)
            grid.setColumnWidth(column, 100);
        grid.runCommand(TRxDBGridCommand::rxgcOptimizeColumnsWidth);
    }
    state.counters["name_width"] = grid.columnWidth(GridColumnName);
}
BENCHMARK(BM_FitColumnWidths)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every name measured one by one, for comparison.
void BM_MeasureNamesOneByOne(benchmark::State &state)
{
    const ZTable &table = window().data.ZTableCODEVDT;
    WidestTextMeter meter(window().grid.columns()[GridColumnName].font);
    int widest = 0;
    double ms = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int record = 0; record < rows; ++record)
            widest = std::max(widest, meter.measure(table.displayText(table.rowAt(record), FieldNAME)));
        // The span covers fetching each display text as well as measuring it.
        ms += benchsupport::millisecondsSince(start);
    }
    state.counters["all_names_ms"] = ms / double(state.iterations());
    // Milliseconds per pass, divided by the rows and turned into microseconds: 2,000 ms over
    // 1,000,000 names is 2.
    state.counters["us_per_name"] = ms / double(state.iterations()) / rows * 1000;
    state.counters["widest"] = widest;
}
BENCHMARK(BM_MeasureNamesOneByOne)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
