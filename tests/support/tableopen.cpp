// The table's open in a process of its own, as the program's open sequence does it: run in a
// run folder, it connects (loading the engine from BASE/ as the program does) and times the
// open of the classifier table, so that the table's memory is new to the process as it is at
// start-up. Prints the milliseconds, the rows and the text bytes, as scan does:
//   tableopen
#include "data/dt1.h"
#include "data/platform.h"

#include <chrono>
#include <cstdio>
#include <exception>

int main()
{
    try {
        TData1 data;
        data.ZConnectionDict.setDatabase(platform::databaseLocation());
        data.ZConnectionDict.setLibraryLocation(platform::engineLibraryLocation());
        data.ZConnectionDict.connect();
        const auto start = std::chrono::steady_clock::now();
        data.ZTableCODEVDT.open();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("%.1f ms %d rows %zu bytes\n", ms, data.ZTableCODEVDT.recordCount(), data.ZTableCODEVDT.textBytes());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "tableopen: %s\n", error.what());
        return 1;
    }
    return 0;
}
