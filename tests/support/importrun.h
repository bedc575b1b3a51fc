#pragma once

// Runs the classifier import in the test's own process, as okunmkdb would.
#include "data/dt1.h"
#include "data/platform.h"
#include "tests/support/classifierfixtures.h"
#include "tests/support/generator.h"
#include "import/classifierimport.h"
#include "import/importpipeline.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace importrun {

inline const std::string Database = "BASE/okun.db";

inline void writeFile(const std::filesystem::path &file, const std::string &bytes)
{
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

// The generator's, which writes its pages in them too.
using ::encodeText;

// A dump-like file of SQL statements that make these entries.
inline std::string sqlOf(const std::vector<fixtures::Entry> &entries)
{
    std::string sql = "-- made by hand\nBEGIN;\nCREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT);\n";
    for (const fixtures::Entry &e : entries)
        sql += "INSERT INTO OKUN VALUES ('" + e.code + "', '" + e.name + "', '" + e.contr + "');\n";
    return sql + "COMMIT;\n";
}

#ifndef _WIN32
// Starts a program with its output in okunmkdb.out and its errors in okunmkdb.err of the
// current folder, with the environment's variables changed as `environment` says (an empty
// value unsets one); returns its pid.
inline pid_t startProgram(const std::string &program, const std::vector<std::string> &arguments,
                          const std::vector<std::pair<std::string, std::string>> &environment = {})
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open("okunmkdb.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open("okunmkdb.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        for (const auto &[name, value] : environment) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (const std::string &a : arguments)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

inline int exitCodeOf(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
#endif

struct Outcome
{
    std::optional<ImportSummary> summary;
    std::string error;    // the ImportError's message
    std::string problems; // what went to the problem stream
};

// With a stop of its own, or `stop` (which another thread may set).
inline Outcome runImport(const ImportOptions &options, ImportStop &stop)
{
    Outcome outcome;
    std::ostringstream problems;
    try {
        outcome.summary = ImportPipeline(options, stop).run(problems);
    } catch (const ImportError &error) {
        outcome.error = error.what();
    }
    outcome.problems = problems.str();
    return outcome;
}

inline Outcome runImport(const ImportOptions &options)
{
    ImportStop stop;
    return runImport(options, stop);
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
