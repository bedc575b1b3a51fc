/*
 * Checks LUCase, which changes the case of Russian letters in UTF-8 text and passes other bytes
 * through. Two tables of letters, matched by index, feed both the fixed cases and a slow reference
 * converter. Mode 0 lowers, and each other mode tried raises. The last test builds random byte
 * strings, runs both converters on them and demands equal bytes and an unchanged length.
 */
#include "ui/main/core/lucase.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace {

// Index i must name the same letter here and in upperAlphabet, because the reference converter and
// the expected strings pair the tables by position. Each entry is two bytes long.
constexpr std::array<std::string_view, 33> lowerAlphabet = {
    "а", "б", "в", "г", "д", "е", "ё", "ж", "з", "и", "й", "к", "л", "м", "н", "о", "п",
    "р", "с", "т", "у", "ф", "х", "ц", "ч", "ш", "щ", "ъ", "ы", "ь", "э", "ю", "я",
};
constexpr std::array<std::string_view, 33> upperAlphabet = {
    "А", "Б", "В", "Г", "Д", "Е", "Ё", "Ж", "З", "И", "Й", "К", "Л", "М", "Н", "О", "П",
    "Р", "С", "Т", "У", "Ф", "Х", "Ц", "Ч", "Ш", "Щ", "Ъ", "Ы", "Ь", "Э", "Ю", "Я",
};

// The conversion as defined: 33 replacement passes in alphabet order, each scanning the
// text as it stood before the pass, left to right and without overlap.
std::string referenceLUCase(std::string text, std::int16_t mode)
{
    const auto &source = mode == 0 ? upperAlphabet : lowerAlphabet;
    const auto &target = mode == 0 ? lowerAlphabet : upperAlphabet;
    for (std::size_t i = 0; i < source.size(); ++i) {
        std::string out;
        std::size_t pos = 0;
        while (pos < text.size()) {
            // substr shortens at the end of the text, so a lone first byte there compares unequal
            // instead of being read past.
            if (std::string_view(text).substr(pos, source[i].size()) == source[i]) {
                out += target[i];
                pos += source[i].size();
            } else {
                // An unmatched byte is copied alone and the scan moves on by one. In D0 D0 91 91
                // the first D0 passes through, then D0 91 matches at offset 1, giving D0 D0 B1 91.
                out += text[pos++];
            }
        }
        text = std::move(out);
    }
    return text;
}

struct Case
{
    std::string_view input;
    std::int16_t mode;
    std::string_view expected;
};

TEST(LUCase, ConvertsOnlyTheRussianAlphabet)
{
    // Case holds only views, so these strings must be named and outlive the table; temporaries
    // would leave its views dangling.
    std::string lower;
    std::string upper;
    for (std::size_t i = 0; i < lowerAlphabet.size(); ++i) {
        lower += lowerAlphabet[i];
        upper += upperAlphabet[i];
    }
    const Case cases[] = {
        {"", 0, ""},
        {"", 1, ""},
        {lower, 1, upper},
        {upper, 0, lower},
        {lower, 0, lower},
        {upper, 1, upper},
        {"МоСКВА", 0, "москва"},
        {"москва", 1, "МОСКВА"},
        {"Abc-12 Ж", 0, "Abc-12 ж"},
        {"abc ж", 1, "abc Ж"},
        {"ABC xyz 09 !?%_'\"", 0, "ABC xyz 09 !?%_'\""},
        {"ABC xyz 09 !?%_'\"", 1, "ABC xyz 09 !?%_'\""},
        // Other Cyrillic letters and Latin letters with diacritics stay as they are.
        {"іїєґўІЇЄҐЎ éÉ", 0, "іїєґўІЇЄҐЎ éÉ"},
        {"іїєґўІЇЄҐЎ éÉ", 1, "іїєґўІЇЄҐЎ éÉ"},
        {"ёЁеЕ", 0, "ёёее"},
        {"ёЁеЕ", 1, "ЁЁЕЕ"},
        // A letter cut in two keeps its bytes; whole letters beside it convert.
        {"\x90\xD0\x91", 0, "\x90\xD0\xB1"},
        {"1\xD0", 0, "1\xD0"},
        {"\xD1", 1, "\xD1"},
        {"\xD0\xD0\x91\x91", 0, "\xD0\xD0\xB1\x91"},
        {"москва", 2, "МОСКВА"},
        {"москва", -1, "МОСКВА"},
        {"москва", INT16_MIN, "МОСКВА"},
        {"МОСКВА", INT16_MAX, "МОСКВА"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LUCase(std::string(c.input), c.mode), c.expected) << "input: " << c.input << " mode " << c.mode;
    }
}

TEST(LUCase, LeavesTheCallersStringAlone)
{
    const std::string text = "Москва";
    const std::string lower = LUCase(text, 0);
    EXPECT_EQ(text, "Москва");
    EXPECT_EQ(lower, "москва");
}

TEST(LUCase, EqualsThe33PassDefinitionOnRandomBytes)
{
    // The fixed seed lets a failing round be repeated with the same standard library.
    std::mt19937 random(20240611);
    // Both limits are inclusive, hence n - 1; n must be at least 1, as 0 would wrap around.
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    constexpr std::string_view ascii = "aZ09 -%_'\"";
    // D0 and D1 are the first bytes of the alphabet's letters. Drawn singly, these bytes leave
    // halves of letters and also form whole letters across two pieces.
    constexpr std::string_view edgeBytes = "\xD0\xD1\x80\x81\x90\x91\xAF\xB0\xBF\xC0\xFF";
    constexpr std::int16_t modes[] = {0, 1, 2, -1, INT16_MIN, INT16_MAX};

    for (int round = 0; round < 20000; ++round) {
        std::string text;
        // Gives 0 to 23 pieces, so empty text is tried too.
        const std::size_t pieces = pick(24);
        for (std::size_t i = 0; i < pieces; ++i) {
            switch (pick(5)) {
            case 0:
                text += lowerAlphabet[pick(33)];
                break;
            case 1:
                text += upperAlphabet[pick(33)];
                break;
            case 2:
                text += ascii[pick(ascii.size())];
                break;
            case 3:
                text += edgeBytes[pick(edgeBytes.size())];
                break;
            default:
                text += static_cast<char>(pick(256));
                break;
            }
        }
        const std::int16_t mode = modes[pick(std::size(modes))];
        const std::string result = LUCase(text, mode);
        ASSERT_EQ(result, referenceLUCase(text, mode)) << "round " << round << " mode " << mode;
        ASSERT_EQ(result.size(), text.size());
    }
}

} // namespace
