// Taking a million shown records elsewhere, each beside its reference in the same iterations:
// «Копировать показанные записи» from the command to the clipboard's return, and the CSV save
// to the file renamed in place in a folder in memory (/dev/shm), beside a bare scan of the same
// rows through the C API; the workbook save beside libxlsxwriter itself writing the same cells
// from memory, with the same options, into the same folder.
#include "bench/benchsupport.h"
#include "bench/widgetbench.h"
#include "data/dt1.h"
#include "ui/main/core/recordexport.h"
#include "ui/main/rxdbgrid.h"

#include <benchmark/benchmark.h>

#include <xlsxwriter.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Set during static initialisation, so a malformed OKUN_BENCH_ROWS ends the program before main()
// starts.
const int rows = benchsupport::benchRows(1'000'000);

GridWindow &window()
{
    return shownGrid(rows, GeneratedNames::MayRepeat);
}

// A folder of the benchmark's own in memory, emptied at the end.
struct MemoryFolder
{
    // The process id keeps runs at the same time out of each other's folder. Without /dev/shm the
    // system's temporary folder is used, and the times may then include a disk.
    fs::path path = fs::path(fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path())
        / ("okun-export-bench-" + std::to_string(::getpid()));
    MemoryFolder() { fs::create_directories(path); }
    ~MemoryFolder() { fs::remove_all(path); }
};

// The order here is the column order of the CSV and of both workbooks, and the titles form row 0
// of the reference workbook.
const std::vector<ExportColumn> &columns()
{
    static const std::vector<ExportColumn> shown{{FieldCODE, "Код"}, {FieldCONTR, "Контр. число"}, {FieldNAME, "Наименование"}};
    return shown;
}

// op_to_ref is the operation's time over the reference's: 500 ms beside a 200 ms scan gives 2.5.
void measure(benchmark::State &state, const char *reference, const std::function<void()> &referenceRun,
             const std::function<void()> &operation, const std::function<const char *()> &check)
{
    benchsupport::measureBeside(state, reference, referenceRun, operation, check, "op_to_ref");
}

void bareScan()
{
    benchmark::DoNotOptimize(benchsupport::bareScan());
}

void BM_CopyShownRecordsVsBareScan(benchmark::State &state)
{
    GridWindow &w = window();
    measure(
        state, "scan_ms", bareScan, [&] { w.grid.copyShownRecords(); },
        [&]() -> const char * {
            const QMimeData *data = QApplication::clipboard()->mimeData();
            if (!data || !data->hasHtml() || data->text().count(u'\n') != rows)
                return "the clipboard does not hold every record";
            // Emptied outside the timed part, so that the next iteration cannot pass on what this
            // one copied.
            QApplication::clipboard()->clear();
            return nullptr;
        });
}
BENCHMARK(BM_CopyShownRecordsVsBareScan)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveCsvVsBareScan(benchmark::State &state)
{
    GridWindow &w = window();
    const MemoryFolder folder;
    const std::string target = (folder.path / "records.csv").string();
    const ZTable &table = w.data.ZTableCODEVDT;
    measure(
        state, "scan_ms", bareScan,
        [&] { saveRecords(table, columns(), shownRecords(table), ExportFormat::Csv, target, platform::databaseLocation()); },
        [&]() -> const char * {
            // A floor of ten bytes a row, 10,000,000 for a million rows. The cast comes before the
            // multiplication so that the product is not computed in int.
            if (!fs::exists(target) || fs::file_size(target) < std::uintmax_t(rows) * 10)
                return "the file does not hold every record";
            // The result goes first, so anything still listed is a file the save left behind. It
            // also makes the next iteration create its file anew.
            fs::remove(target);
            return fs::directory_iterator(folder.path) == fs::directory_iterator() ? nullptr : "files were left beside";
        });
}
BENCHMARK(BM_SaveCsvVsBareScan)->Unit(benchmark::kMillisecond)->Iterations(3);

// libxlsxwriter writing the cells, NUL-terminated in memory already, with the save's options.
void writeWorkbookFromMemory(const std::string &file, const std::vector<std::string> &cells, std::size_t width)
{
    // tmpdir points into this string, so it must outlive the use of the options. An empty name
    // becomes null, which leaves the folder to the library.
    std::string scratch = workbookScratchFolder();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = scratch.empty() ? nullptr : scratch.data();
    options.use_zip64 = LXW_TRUE;
    lxw_workbook *workbook = workbook_new_opt(file.c_str(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
    // Cells lie row after row, so with a width of 3 cell 7 goes to row 2, column 1. This order is
    // required: with constant_memory a row is written out once a later one begins, and can't be
    // added to afterwards.
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (!cells[i].empty())
            worksheet_write_string(sheet, static_cast<lxw_row_t>(i / width), static_cast<lxw_col_t>(i % width),
                                   cells[i].c_str(), nullptr);
    // Closing writes the file and frees the workbook even when it fails, so nothing is left to
    // release before the throw.
    if (workbook_close(workbook) != LXW_NO_ERROR)
        throw std::runtime_error("the reference failed to write its workbook");
}

void BM_SaveWorkbookVsLibrary(benchmark::State &state)
{
    GridWindow &w = window();
    const MemoryFolder folder;
    const std::string target = (folder.path / "records.xlsx").string();
    const std::string referenceFile = (folder.path / "reference.xlsx").string();
    const ZTable &table = w.data.ZTableCODEVDT;
    // Filled before the timing starts, so the reference pays for the library's work alone and not
    // for reading the table. The titles come first, then each shown record in grid order; with
    // three columns and a million records that is 3,000,003 strings.
    std::vector<std::string> cells;
    for (const ExportColumn &column : columns())
        cells.push_back(column.title);
    for (int record = 0; record < table.recordCount(); ++record)
        for (const ExportColumn &column : columns())
            cells.emplace_back(table.displayText(table.rowAt(record), column.field));
    measure(
        state, "library_ms", [&] { writeWorkbookFromMemory(referenceFile, cells, columns().size()); },
        [&] {
            saveRecords(table, columns(), shownRecords(table), ExportFormat::Workbook, target,
                        platform::databaseLocation());
        },
        [&]() -> const char * {
            // The reference runs before the save in each iteration, so its file exists here to
            // compare with. Half its size is a rough floor: beside a 40 MB reference, a save under
            // 20 MB fails.
            if (!fs::exists(target) || fs::file_size(target) < fs::file_size(referenceFile) / 2)
                return "the workbook is missing or far smaller than the reference";
            fs::remove(target);
            fs::remove(referenceFile);
            return fs::directory_iterator(folder.path) == fs::directory_iterator() ? nullptr : "files were left beside";
        });
}
// A fixed count also keeps the benchmark library from calling the function again with growing
// counts, each call copying all the cells anew.
BENCHMARK(BM_SaveWorkbookVsLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
