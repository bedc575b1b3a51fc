// Saves the classifier's records as the grid's «Сохранить показанные записи…» does, for tests that
// read the files back with other programs or save as another user. Run in a run folder:
//   exportwrite csv|xlsx FILE [CONTR]
// writes every record (with CONTR, only those whose control number is CONTR, as a filter shows
// them) under the titles «Наименование», «Код», «Контр. число», in that order. A failure is
// printed, and the exit code is 1.
#include "data/dt1.h"
#include "data/platform.h"
#include "ui/main/core/recordexport.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    const std::vector<std::string> arguments = platform::programArguments(argc, argv);
    if (arguments.size() < 2 || arguments.size() > 3 || (arguments[0] != "csv" && arguments[0] != "xlsx")) {
        std::fprintf(stderr, "usage: exportwrite csv|xlsx FILE [CONTR]\n");
        return 2;
    }
    try {
        TData1 data;
        data.openSequence();
        ZTable &table = data.ZTableCODEVDT;
        if (arguments.size() == 3) {
            const std::string contr = arguments[2];
            table.setFilterRecord([contr](const ZTable &shown, ZTable::Row row) {
                return shown.displayText(row, FieldCONTR) == contr;
            });
            table.setFiltered(true);
        }
        const std::vector<ExportColumn> columns{
            {FieldNAME, "Наименование"}, {FieldCODE, "Код"}, {FieldCONTR, "Контр. число"}};
        saveRecords(table, columns, shownRecords(table),
                    arguments[0] == "csv" ? ExportFormat::Csv : ExportFormat::Workbook, arguments[1],
                    platform::databaseLocation());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
