// Makes the viewer's classifier database from the classifier as a user has it:
//   okunmkdb [--check] [--force] [--accept-problems] [--encoding=NAME] [--engine=LIBRARY] INPUT DATABASE
// INPUT is the published text (a table in box characters, '|', or spaces and tabs), a delimited
// file (comma, semicolon or tab) or SQL statements, in UTF-8, windows-1251 or cp866.
#include "import/classifierimport.h"

#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char *usage =
    "usage: okunmkdb [--check] [--force] [--accept-problems] [--encoding=NAME] [--engine=LIBRARY] INPUT DATABASE\n"
    "  --check            only read and check INPUT; write nothing\n"
    "  --force            replace DATABASE when it exists\n"
    "  --accept-problems  write DATABASE although INPUT has problems (they are still reported)\n"
    "  --encoding=NAME    utf-8, windows-1251 or cp866 (by default recognised from INPUT)\n"
    "  --engine=LIBRARY   the SQLite engine library (by default the one in DATABASE's folder)\n";

extern "C" void stopImport(int) { requestImportStop(); }

} // namespace

int main(int argc, char **argv)
{
    ImportOptions options;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--check") {
            options.checkOnly = true;
        } else if (arg == "--force") {
            options.force = true;
        } else if (arg == "--accept-problems") {
            options.acceptProblems = true;
        } else if (arg.starts_with("--encoding=")) {
            const std::string_view name = arg.substr(std::string_view("--encoding=").size());
            options.encoding = encodingByName(name);
            if (!options.encoding) {
                std::cerr << "okunmkdb: unknown encoding \"" << name << "\"; use utf-8, windows-1251 or cp866\n";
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
    options.input = files[0];
    options.database = files[1];

    std::signal(SIGINT, stopImport);
    std::signal(SIGTERM, stopImport);
    try {
        const ImportSummary summary = importClassifier(options, std::cerr);
        std::cout << options.input << ": " << sourceFormName(summary.form) << " in " << encodingName(summary.encoding)
                  << ", " << summary.entries << (summary.entries == 1 ? " entry" : " entries") << ", "
                  << summary.problems << (summary.problems == 1 ? " problem" : " problems") << '\n';
        if (summary.written) {
            std::cout << options.database << ": written\n";
            return 0;
        }
        if (options.checkOnly)
            return summary.problems == 0 ? 0 : 1;
        std::cerr << "okunmkdb: nothing written; correct the input, or give --accept-problems to write it as it is\n";
        return 1;
    } catch (const std::exception &error) {
        std::cerr << "okunmkdb: " << error.what() << '\n';
        return 1;
    }
}
