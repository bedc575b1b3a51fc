/*
 * Builds the LIKE patterns for a search text: names match either case form anywhere, codes match
 * the unchanged text as a prefix.
 */
#include "ui/main/core/searchtext.h"

#include "ui/main/core/lucase.h"

#include <algorithm>

namespace searchtext {

Variants variants(std::string_view text)
{
    // Two bytes hold one Russian letter; the minimum keeps substr() valid for an empty text.
    const std::size_t cut = std::min<std::size_t>(text.size(), 2);
    return {
        LUCase(std::string(text), 0),
        LUCase(std::string(text.substr(0, cut)), 1) + LUCase(std::string(text.substr(cut)), 0),
    };
}

Parameters parameters(std::string_view text)
{
    const Variants v = variants(text);
    return {"%" + v.lower + "%", "%" + v.capitalised + "%", std::string(text) + "%"};
}

} // namespace searchtext
