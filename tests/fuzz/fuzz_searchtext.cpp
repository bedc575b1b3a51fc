// The search's two case variants and parameters for any byte string typed or pasted into the
// search box.
#include "ui/main/core/lucase.h"
#include "ui/main/core/searchtext.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const searchtext::Variants v = searchtext::variants(text);

    // Every replacement trades two bytes for two.
    check(v.lower.size() == text.size());
    check(v.capitalised.size() == text.size());
    // The cut after the second byte, whatever character it splits.
    const std::size_t cut = std::min<std::size_t>(2, text.size());
    check(v.capitalised == LUCase(text.substr(0, cut), 1) + LUCase(text.substr(cut), 0));
    check(v.lower == LUCase(text, 0));
    // Converting again changes nothing, and the other direction undoes a conversion.
    const std::string upper = LUCase(text, 1);
    check(LUCase(v.lower, 0) == v.lower);
    check(LUCase(upper, 1) == upper);
    check(LUCase(upper, 0) == v.lower);
    check(LUCase(v.lower, 1) == upper);
    // Bytes outside the two-byte letters are never touched.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80)
            check(v.lower[i] == text[i] && v.capitalised[i] == text[i]);
    }

    const searchtext::Parameters p = searchtext::parameters(text);
    check(p.nameLower == "%" + v.lower + "%");
    check(p.nameCapitalised == "%" + v.capitalised + "%");
    check(p.codePrefix == text + "%");
    return 0;
}
