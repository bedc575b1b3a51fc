#pragma once

// Runs the classifier import in the test's own process, as okunmkdb would.
#include "data/dt1.h"
#include "data/platform.h"
#include "tests/support/classifierfixtures.h"
#include "import/classifierimport.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace importrun {

inline const std::string Database = "BASE/okun.db";

inline void writeFile(const std::filesystem::path &file, const std::string &bytes)
{
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

struct Outcome
{
    std::optional<ImportSummary> summary;
    std::string error;    // the ImportError's message
    std::string problems; // what went to the problem stream
};

inline Outcome runImport(const ImportOptions &options)
{
    Outcome outcome;
    std::ostringstream problems;
    try {
        outcome.summary = importClassifier(options, problems);
    } catch (const ImportError &error) {
        outcome.error = error.what();
    }
    outcome.problems = problems.str();
    return outcome;
}

inline ImportOptions optionsFor(const std::string &input)
{
    ImportOptions options;
    options.input = input;
    options.database = Database;
    return options;
}

// The files in BASE/ other than the engine: a temporary file left behind would show here.
inline std::set<std::string> databaseFolder()
{
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator("BASE")) {
        if (entry.path().filename() != std::filesystem::path(platform::engineLibraryLocation()).filename())
            names.insert(entry.path().filename().string());
    }
    return names;
}

// What the viewer's own table shows, record by record.
inline std::vector<fixtures::Entry> viewerRows()
{
    TData1 data;
    data.openSequence();
    const ZTable &table = data.ZTableCODEVDT;
    std::vector<fixtures::Entry> rows;
    for (int rec = 0; rec < table.recordCount(); ++rec) {
        const auto row = table.rowAt(rec);
        rows.push_back({std::string(table.displayText(row, FieldCODE)), std::string(table.displayText(row, FieldCONTR)),
                        std::string(table.displayText(row, FieldNAME))});
    }
    data.windowCloseSequence();
    return rows;
}

// Whether a database file is in the engine's rollback mode, by its header: the write and read
// versions (bytes 18 and 19) are 1 there and 2 in WAL mode.
inline bool inRollbackMode(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    char header[20] = {};
    in.read(header, sizeof header);
    return in.gcount() == sizeof header && header[18] == 1 && header[19] == 1;
}

} // namespace importrun
