// The quick filter's value list: sorted by case-folded text, ties by bytes, one text of each
// group equal but for letter case. Checked against a plain sort of the folded characters,
// on lists long enough and alike enough to reach the deeper levels of the key sort.
#include "tests/fuzz/reference.h"
#include "ui/main/core/quickfiltervalues.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    static const std::array<std::string_view, 12> pieces = {"a", "A", "я", "Я", "Ё", "ё", std::string_view("\0", 1),
                                                           "\xFF", "\xD0", "abcdefgh", "ABCDEFGH", "z"};
    // A common prefix, so that many keys agree on their first eight-byte chunks.
    std::string prefix;
    for (std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, 4); n > 0; --n)
        prefix += pieces[in.ConsumeIntegralInRange<std::size_t>(0, pieces.size() - 1)];

    std::vector<std::string> texts(in.ConsumeIntegralInRange<std::size_t>(0, 200));
    for (std::string &text : texts) {
        text = in.ConsumeBool() ? prefix : std::string();
        for (std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, 4); n > 0; --n) {
            if (in.ConsumeBool())
                text += pieces[in.ConsumeIntegralInRange<std::size_t>(0, pieces.size() - 1)];
            else
                text += in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(1, 3));
        }
    }

    QuickFilterValues values;
    if (in.ConsumeBool())
        values.reserve(texts.size(), 64);
    for (const std::string &text : texts)
        values.add(text);
    const std::vector<std::string> expected = reference::quickFilterValues(texts);
    const std::vector<std::string_view> views = values.values();
    if (!std::equal(views.begin(), views.end(), expected.begin(), expected.end()))
        std::abort();
    if (values.take() != expected || values.size() != 0)
        std::abort();
    return 0;
}
