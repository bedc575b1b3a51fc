// Any bytes read as the published text by the import's reader, a piece at a time, against the
// reader and the checks as they first stood (tests/support/publishedtextreference.h), which read
// the text whole: the same entries, problems and faults, with the UTF-8 check of kept cells and
// without. The input's first two bytes choose how much more of the text each read is given.
#include "tests/support/publishedtextreference.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t growth[] = {1 + std::size_t(data[0] % 64), 1 + std::size_t(data[1]) * 37};
    const std::string_view text(reinterpret_cast<const char *>(data + 2), size - 2);
    for (const bool checkUtf8 : {false, true}) {
        const std::string difference = publishedreference::difference(publishedreference::referenceReading(text, checkUtf8),
                                                                      publishedreference::piecedReading(text, checkUtf8, growth));
        if (!difference.empty()) {
            std::fprintf(stderr, "%s (growing by %zu and %zu%s)\n", difference.c_str(), growth[0], growth[1],
                         checkUtf8 ? ", UTF-8 checked" : "");
            std::abort();
        }
    }
    return 0;
}
