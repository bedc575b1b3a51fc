// Any bytes read as a saved web page: the reading ends with entries or a SourceError, and every
// entry's line lies within the page, its code, control number and name within a cell's bound, its
// byte in its line within the page; every problem's line lies within the page too. The same bytes
// read as an amendment on a page: its rows' and problems' lines lie within the page.
#include "import/amendment.h"
#include "import/webpage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view page(reinterpret_cast<const char *>(data), size);
    const std::size_t lines = 1 + static_cast<std::size_t>(std::count(page.begin(), page.end(), '\n'))
                              + static_cast<std::size_t>(std::count(page.begin(), page.end(), '\r'));
    try {
        const ParsedSource parsed = parsePage(page);
        for (const SourceEntry &entry : parsed.entries) {
            if (entry.line < 1 || entry.line > lines || entry.code.size() > maxPageCellBytes
                || entry.contr.size() > maxPageCellBytes || entry.column > size)
                std::abort();
        }
        for (const SourceProblem &problem : parsed.problems) {
            if (problem.line < 1 || problem.line > lines || problem.column > size)
                std::abort();
        }
    } catch (const SourceError &error) {
        if (error.line() > lines)
            std::abort();
    }
    try {
        const Amendment amendment = readAmendment(page, true);
        for (const AmendmentRow &row : amendment.rows) {
            if (row.line < 1 || row.line > lines)
                std::abort();
        }
        for (const AmendmentProblem &problem : amendment.problems) {
            if (problem.line < 1 || problem.line > lines)
                std::abort();
        }
    } catch (const SourceError &error) {
        if (error.line() > lines)
            std::abort();
    }
    return 0;
}
