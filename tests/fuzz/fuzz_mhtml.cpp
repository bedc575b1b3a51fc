// Any bytes read as a page saved as one file: finding the page ends with it or a SourceError at a
// line of the file; the page decoded is never longer than its part; and each of its lines is named
// by a line of the file that is not before the part, not before the line named for the line
// above, and that names that line back.
#include "import/mhtml.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char *>(data), size);
    const std::size_t lines = 1 + static_cast<std::size_t>(std::count(file.begin(), file.end(), '\n'));
    (void)looksLikeMhtml(file);
    try {
        const MhtmlPage page = findMhtmlPage(file);
        if (page.begin > page.end || page.end > size || page.line < 1 || page.line > lines)
            std::abort();
        const std::string decoded = decodeMhtmlPage(file, page);
        if (decoded.size() > page.end - page.begin)
            std::abort();
        const MhtmlLines where(nullptr, file, page);
        // A line break at the page's end begins no line.
        const std::size_t pageLines = static_cast<std::size_t>(std::count(decoded.begin(), decoded.end(), '\n'))
                                      + (decoded.empty() || decoded.ends_with('\n') ? 0 : 1);
        std::vector<std::size_t> each(std::min<std::size_t>(pageLines, 4096));
        std::iota(each.begin(), each.end(), std::size_t(1));
        const std::vector<std::size_t> named = where.fileLines(each);
        const bool own = page.transfer == TransferEncoding::Base64; // the page's own lines
        for (std::size_t i = 0; i < named.size(); ++i) {
            if (named[i] < (own ? 1 : page.line) || named[i] > (own ? pageLines : lines) || (i > 0 && named[i] < named[i - 1]))
                std::abort();
            const std::size_t back = where.pageLine(named[i]);
            if (back < 1 || back > i + 1 || where.fileLine(back) != named[i])
                std::abort();
        }
        if (!decoded.empty() && where.fileLineOfByte(decoded.size() - 1) > (own ? pageLines : lines))
            std::abort();
    } catch (const SourceError &error) {
        if (error.line() < 1 || error.line() > lines)
            std::abort();
    }
    return 0;
}
