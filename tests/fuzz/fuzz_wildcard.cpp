// The filter's wildcard matcher (one restart point per star) against a matcher that tries
// every split, on short patterns and texts.
#include "tests/fuzz/reference.h"
#include "ui/main/core/wildcard.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t patternLength = std::min<std::size_t>(data[0] % 32, size - 1);
    const std::string_view pattern(reinterpret_cast<const char *>(data + 1), patternLength);
    std::string_view text(reinterpret_cast<const char *>(data + 1 + patternLength), size - 1 - patternLength);
    text = text.substr(0, 48);

    const bool result = Wildcard(pattern).matches(text);
    if (result != reference::Wildcard(pattern).matches(text))
        std::abort();
    if (result != wildcardMatch(pattern, text))
        std::abort();
    return 0;
}
