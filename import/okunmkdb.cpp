// Makes the viewer's classifier database from the classifier as a user has it:
//   okunmkdb [--check] [--force] [--accept-problems] [--encoding=NAME] [--engine=LIBRARY] INPUT DATABASE
//   okunmkdb --amend [--check] [--accept-problems] [--encoding=NAME] [--engine=LIBRARY] AMENDMENT DATABASE
// INPUT is the published text (a table in box characters, '|', or spaces and tabs), a delimited
// file (comma, semicolon or tab), a saved web page or SQL statements, in UTF-8, windows-1251,
// cp866 or KOI8-R. Its problems go to the standard error as "INPUT:LINE: ..." (see
// ImportPipeline::run for the others).
// DATABASE at the user's own classifier (the installed launcher's) gets its folder made.
// With --amend, the amendment AMENDMENT is applied to the classifier DATABASE.
#include "import/amendment.h"
#include "import/importpipeline.h"
#include "import/importwrite.h"
#include "import/installedlayout.h"

#include "data/platform.h"

#include <csignal>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char *usage =
    "usage: okunmkdb [--check] [--force] [--accept-problems] [--encoding=NAME] [--engine=LIBRARY] INPUT DATABASE\n"
    "       okunmkdb --amend [--check] [--accept-problems] [--encoding=NAME] [--engine=LIBRARY] AMENDMENT DATABASE\n"
    "  --amend            apply the amendment AMENDMENT to the classifier DATABASE\n"
    "  --check            only read and check INPUT; write nothing\n"
    "  --force            replace DATABASE when it exists\n"
    "  --accept-problems  write DATABASE although INPUT has problems (they are still reported)\n"
    "  --encoding=NAME    utf-8, windows-1251, cp866 or koi8-r (by default recognised from INPUT;\n"
    "                     koi8-r only when named)\n"
    "  --engine=LIBRARY   the SQLite engine library (by default the one in DATABASE's folder)\n";

// The stop of this program's one run, which Ctrl+C and SIGTERM ask for.
ImportStop g_stop;

extern "C" void stopImport(int) { g_stop.request(); }

namespace fs = std::filesystem;

// The engine that the installed launcher links into the user's folder: where the installed
// demo's engine link leads. Empty when no demo is installed beside this program (as in the build
// tree).
std::string installedEngineTarget()
{
    const std::string program = platform::runningProgram();
    return program.empty() ? std::string() : ::installedEngineTarget(platform::pathText(platform::filePath(program).parent_path()));
}

// The folders made for a first classifier in the user's folder, with the engine linked in; all
// taken away again unless the database is written.
class UserFolder final
{
public:
    // Makes the folder when `options.database` is the user's classifier, its folder is missing,
    // and an engine is known to write it with and to link in.
    explicit UserFolder(const ImportOptions &options)
    {
        const std::string user = userClassifierFolder();
        if (options.checkOnly || user.empty())
            return;
        std::error_code error;
        const fs::path database = fs::absolute(platform::filePath(options.database), error).lexically_normal();
        if (error || database != (platform::filePath(user) / platform::databaseLocation()).lexically_normal())
            return;
        m_target = installedEngineTarget();
        if (m_target.empty() && options.engine.empty())
            return;
        for (fs::path folder = database.parent_path(); !folder.empty() && !fs::exists(folder, error);
             folder = folder.parent_path())
            m_made.push_back(folder);
        if (m_made.empty())
            return;
        m_engine = platform::filePath(engineBeside(platform::pathText(database)));
        try {
            prepareDatabaseFolder(platform::pathText(database), m_target);
        } catch (...) {
            takeAway();
            throw;
        }
    }
    ~UserFolder()
    {
        if (!m_kept)
            takeAway();
    }
    UserFolder(const UserFolder &) = delete;
    UserFolder &operator=(const UserFolder &) = delete;

    // What to tell once the database is written there; empty when nothing was made.
    [[nodiscard]] std::string keep()
    {
        m_kept = true;
        if (m_made.empty())
            return {};
        return platform::pathText(m_made.front()) + ": made" + (m_target.empty() ? std::string() : ", its engine linked to " + m_target);
    }

private:
    void takeAway()
    {
        std::error_code ignored;
        if (!m_target.empty())
            fs::remove(m_engine, ignored);
        for (const fs::path &folder : m_made)
            fs::remove(folder, ignored);
    }

    std::vector<fs::path> m_made; // the deepest first
    std::string m_target;
    fs::path m_engine;
    bool m_kept = false;
};

// What is told when nothing was written: the exit code of a check, or what to do about the
// problems that were not accepted.
int nothingWritten(const ImportOptions &options, std::size_t problems, const char *advice)
{
    if (options.checkOnly)
        return problems == 0 ? 0 : 1;
    std::cerr << "okunmkdb: nothing written; " << advice << '\n';
    return 1;
}

// okunmkdb --amend: the amendment applied, or its problems and nothing written. Throws ImportError.
int amendDatabase(const ImportOptions &options)
{
    const AmendmentSummary summary = amendClassifier(options, g_stop, std::cerr);
    std::cout << options.input << ": amendment " << (summary.number ? *summary.number : std::string("without a number"))
              << " in " << encodingName(summary.encoding) << ", " << summary.rows << (summary.rows == 1 ? " row" : " rows")
              << ", " << summary.problems << (summary.problems == 1 ? " problem" : " problems") << '\n';
    if (!summary.written)
        return nothingWritten(options, summary.problems,
                              "correct the amendment, or give --accept-problems to apply it as it is");
    std::cout << options.database << ": amended, " << summary.entries << (summary.entries == 1 ? " entry" : " entries")
              << '\n';
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    ImportOptions options;
    bool amend = false;
    std::vector<std::string> files;
    for (const std::string &argument : platform::programArguments(argc, argv)) {
        const std::string_view arg = argument;
        if (arg == "--check") {
            options.checkOnly = true;
        } else if (arg == "--amend") {
            amend = true;
        } else if (arg == "--force") {
            options.force = true;
        } else if (arg == "--accept-problems") {
            options.acceptProblems = true;
        } else if (arg.starts_with("--encoding=")) {
            const std::string_view name = arg.substr(std::string_view("--encoding=").size());
            options.encoding = encodingByName(name);
            if (!options.encoding) {
                std::cerr << "okunmkdb: unknown encoding \"" << name << "\"; use utf-8, windows-1251, cp866 or koi8-r\n";
                return 2;
            }
        } else if (arg.starts_with("--engine=")) {
            options.engine = arg.substr(std::string_view("--engine=").size());
        } else if (arg == "--help" || arg == "-h") {
            std::cout << usage;
            return 0;
        } else if (arg.starts_with("--")) {
            std::cerr << "okunmkdb: unknown option " << arg << '\n' << usage;
            return 2;
        } else {
            files.emplace_back(arg);
        }
    }
    if (files.size() != 2) {
        std::cerr << usage;
        return 2;
    }
    if (amend && options.force) {
        std::cerr << "okunmkdb: --force is not for --amend, which always replaces DATABASE\n" << usage;
        return 2;
    }
    options.input = files[0];
    options.database = files[1];

    std::signal(SIGINT, stopImport);
    std::signal(SIGTERM, stopImport);
    try {
        if (amend)
            return amendDatabase(options);
        UserFolder folder(options);
        const ImportSummary summary = ImportPipeline(options, g_stop).run(std::cerr);
        std::cout << options.input << ": " << sourceFormName(summary.form) << " in " << encodingName(summary.encoding)
                  << ", " << summary.entries << (summary.entries == 1 ? " entry" : " entries") << ", "
                  << summary.problems << (summary.problems == 1 ? " problem" : " problems") << '\n';
        if (summary.written) {
            if (const std::string made = folder.keep(); !made.empty())
                std::cout << made << '\n';
            std::cout << options.database << ": written\n";
            return 0;
        }
        return nothingWritten(options, summary.problems,
                              "correct the input, or give --accept-problems to write it as it is");
    } catch (const std::exception &error) {
        std::cerr << "okunmkdb: " << error.what() << '\n';
        return 1;
    }
}
