/*
 * Tests the text comparisons of the user interface: case folding and its sort keys, wildcard
 * patterns, the search for a column's text, and the sorted lists of distinct values for quick
 * filters. Hand-written tables fix the rules at their edges; random texts from TextGenerator are
 * then compared with the separate implementations in tests/fuzz/reference.h. Both share one rule:
 * a byte that is not part of valid UTF-8 counts as a character of its own, ordered after the real
 * ones.
 */
#include "tests/fuzz/reference.h"
#include "ui/main/core/findmatch.h"
#include "ui/main/core/quickfiltervalues.h"
#include "ui/main/core/textfold.h"
#include "ui/main/core/wildcard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using textfold::invalidByteBase;

// Brings a comparison's result to -1, 0 or 1, because std::string::compare promises no more than
// the sign: 5 gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

// Random short texts built from pieces that exercise folding, ordering and invalid bytes.
class TextGenerator
{
public:
    // With a fixed seed a failing round comes back on the next run. The standard fixes the
    // engine's numbers but not those of the distribution, so another standard library may build
    // other texts.
    explicit TextGenerator(unsigned seed) : m_random(seed) {}

    // Gives an index from 0 to n - 1. n must be at least 1, since 0 - 1 wraps to the largest size.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_random); }

    std::string text(std::size_t maxPieces, const std::vector<std::string_view> &pieces)
    {
        std::string result;
        // The limit counts pieces, not bytes, and 0 is among the results, so empty texts occur.
        // Neighbouring pieces may also join into a character: 0xD0 followed by 0xBF is the letter
        // п.
        const std::size_t count = pick(maxPieces + 1);
        for (std::size_t i = 0; i < count; ++i)
            result += pieces[pick(pieces.size())];
        return result;
    }

private:
    // Each pick moves the engine on, so an added or reordered call changes the texts that follow
    // it.
    std::mt19937 m_random;
};

// Holds letters that fold and letters that do not (é, ґ), "[", which stands between Z and a in
// ASCII and so shows which way case is folded, and stray bytes that can form letters with their
// neighbours.
const std::vector<std::string_view> mixedPieces = {
    "a", "A", "z", "Z", "[", "0", " ", "а", "А", "я", "Я", "ё", "Ё", "е", "і", "І", "ґ", "Ґ", "é", "É",
    "€", "\xF0\x9F\x98\x80", "\xD0", "\xD1", "\x80", "\xBF", "\xFF", "\xC0\x80", "\xF4\x8F\xBF\xBF",
};

TEST(TextFold, DecodesUtf8AndTakesEveryInvalidByteAsACharacter)
{
    struct Case
    {
        std::string_view text;
        char32_t code;
        std::size_t length;
    };
    // A valid sequence gives its code point and its length: ж is 0xD0 0xB6, so 0x10 * 64 + 0x36 =
    // 0x0436. An invalid one gives its first byte above invalidByteBase with length 1, even if
    // more bytes of it follow, so that decoding goes on at the very next byte.
    const Case cases[] = {
        {"A", U'A', 1},
        {"ж", 0x0436, 2},
        {"€", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\xD0", invalidByteBase + 0xD0, 1},          // cut letter
        {"\xD0" "A", invalidByteBase + 0xD0, 1},      // lead byte without continuation
        {"\xB0", invalidByteBase + 0xB0, 1},          // lone continuation byte
        {"\xC0\x80", invalidByteBase + 0xC0, 1},      // overlong
        {"\xE0\x80\xAF", invalidByteBase + 0xE0, 1},  // overlong
        {"\xED\xA0\x80", invalidByteBase + 0xED, 1},  // surrogate
        {"\xF4\x90\x80\x80", invalidByteBase + 0xF4, 1}, // beyond U+10FFFF
        {"\xE2\x82", invalidByteBase + 0xE2, 1},      // truncated
        {"\xFF", invalidByteBase + 0xFF, 1},
    };
    for (const Case &c : cases) {
        const textfold::Char decoded = textfold::decode(c.text, 0);
        EXPECT_EQ(decoded.code, c.code) << c.text;
        EXPECT_EQ(decoded.length, c.length) << c.text;
    }
}

TEST(TextFold, FoldsLatinAndCyrillicCaseAndOrdersByCodePoint)
{
    struct Case
    {
        std::string_view a;
        std::string_view b;
        int order;
    };
    // The order follows the folded code points: Ё becomes U+0451, which is above both е (U+0435)
    // and я (U+044F). Digits are characters like others here, so "10" comes before "9".
    const Case cases[] = {
        {"", "", 0},
        {"MoSCow", "moscow", 0},
        {"МоСКВА", "москва", 0},
        {"ЁЛКА", "ёлка", 0},
        {"ІЇЄЎЂЏ", "іїєўђџ", 0},
        {"ёлка", "елка", 1},      // different letters: ё is U+0451, after е
        {"ё", "я", 1},            // by code point, not by alphabet
        {"Б", "а", 1},
        {"A", "b", -1},
        {"Z", "a", 1},            // folded: z after a
        {"abc", "ab", 1},
        {"10", "9", -1},
        {"z", "а", -1},
        {"\xFF", "\xF4\x8F\xBF\xBF", 1}, // an invalid byte orders after every character
        {"\xD0", "а", 1},
        {"a\xD0", "A\xD0", 0},
        {"É", "é", -1},           // only ASCII and Cyrillic letters fold
        {"Ґ", "ґ", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + std::string(c.b));
        EXPECT_EQ(sign(textfold::compareFolded(c.a, c.b)), c.order);
        // Swapping the texts must turn the sign round, or a sort that uses the comparison would
        // have no consistent order.
        EXPECT_EQ(sign(textfold::compareFolded(c.b, c.a)), -c.order);
        EXPECT_EQ(textfold::equalFolded(c.a, c.b), c.order == 0);
        // Keys are compared as they are, without folding, and must order the texts just as
        // compareFolded does.
        EXPECT_EQ(sign(textfold::foldedKey(c.a).compare(textfold::foldedKey(c.b))), c.order);
    }
}

TEST(TextFold, ComparisonAndKeyOrderAgreeWithTheReference)
{
    TextGenerator generator(7);
    for (int round = 0; round < 20000; ++round) {
        const std::string a = generator.text(6, mixedPieces);
        // Two random texts are seldom equal, so in about a quarter of the rounds the second is a
        // copy of the first.
        const std::string b = generator.pick(4) == 0 ? a : generator.text(6, mixedPieces);
        const int expected = reference::compareFolded(a, b);
        // The assertion ends the test at the first difference instead of reporting thousands of
        // rounds. The reference's value is used without sign(), so it has to be -1, 0 or 1 itself.
        ASSERT_EQ(sign(textfold::compareFolded(a, b)), expected) << "a=" << a << " b=" << b;
        ASSERT_EQ(sign(textfold::foldedKey(a).compare(textfold::foldedKey(b))), expected) << "a=" << a << " b=" << b;
    }
}

// A pattern, a text, and whether the pattern covers the text from its start to its end.
struct WildcardCase
{
    std::string_view pattern;
    std::string_view text;
    bool matches;
};

TEST(Wildcard, MatchesWholeTextsIgnoringCase)
{
    // Some cases need a second try or whole characters. For "*ab*ab" on "abxabab" the second star
    // must pass over the "ab" at 3, since one more follows it. For "?\xB0" on "а", which is 0xD0
    // 0xB0, the question mark takes both bytes and nothing is left for 0xB0.
    const WildcardCase cases[] = {
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"**", "anything", true},
        {"01*", "0123", true},
        {"01*", "1012", false},
        {"01", "012", false},
        {"*01", "1201", true},
        {"a*b*c", "abc", true},
        {"*a*b*c", "xaybzc", true},
        {"*a*b*c", "xaybzcd", false},
        {"*ab*ab", "abxabab", true},
        {"*ab", "aab", true},
        {"a?c", "abc", true},
        {"?", "", false},
        {"?", "ж", true},             // one whole character, not one byte
        {"??", "ж", false},
        {"?осква", "Москва", true},
        {"МОСК*", "москва", true},
        {"*ЁЛКА*", "новогодняя ёлка", true},
        {"*елка*", "ёлка", false},
        {"і*", "Іван", true},
        {"ABC", "abc", true},
        {"é", "É", false},
        {"[abc]x", "bx", true},
        {"[abc]x", "dx", false},
        {"[a-c]", "d", false},
        {"[!a-c]", "d", true},
        {"[^a-c]", "b", false},
        {"[!a-c]", "", false},
        {"[A-C]", "b", true},
        {"[a-c]", "B", true},
        {"[А-Я]", "ж", true},          // folded range а-я
        {"[а-я]", "Ж", true},
        {"[а-я]", "ё", false},         // ё lies outside а-я by code point
        {"[ёа-я]", "Ё", true},
        {"[!а-я]", "ж", false},
        {"[-a]", "-", true},
        {"[a-]", "-", true},
        {"[]a]", "]", true},           // a "]" first in the set is a member
        {"[!]a]", "b", true},
        {"[!]a]", "]", false},
        {"[жЖ]??", "жук", true},
        {"*[0-9]", "код 7", true},
        {"[abc", "[abc", true},        // unclosed: a literal "["
        {"[abc", "a", false},
        {"*[", "x[", true},
        {"[a-", "[a-", true},
        {"[", "[", true},
        {"[]", "[]", true},
        {"?", "\xD0", true},           // an invalid byte is one character
        {"??", "а", false},
        {"?\xB0", "а", false},
        {"*\xFF*", "a\xFF" "b", true},
        {"\xD0", "\xD0", true},
        {"\xD0?", "\xD0\xB0", false},
        {"[\xD0]", "\xD0", true},
    };
    for (const WildcardCase &c : cases) {
        EXPECT_EQ(wildcardMatch(c.pattern, c.text), c.matches) << "pattern " << c.pattern << " text " << c.text;
    }
}

// Against the plain definition in tests/fuzz/reference.h, which shares no code with the
// matcher: sets with ranges and negation, "]" as a first member, unclosed sets, stars and
// question marks, letters of both cases and invalid bytes.
TEST(Wildcard, AgreesWithTheReferenceOnRandomPatterns)
{
    TextGenerator generator(11);
    // No piece of either list starts with a continuation byte, so 0xD0 stays an invalid byte
    // whatever follows it.
    const std::vector<std::string_view> textPieces = {"a", "A", "b", "а", "А", "б", "Б", "ё", "Ё", "]", "-", "\xD0"};
    // The star is listed twice to be drawn twice as often. The single brackets may enclose the
    // pieces between them and so form further sets, or stay unclosed.
    const std::vector<std::string_view> patternPieces = {"a", "B", "а", "б", "Б", "Ё", "\xD0", "*", "*", "?", "[аб]",
                                                         "[!Б]", "[^a-b]", "[а-я]", "[]a]", "[", "]", "-"};
    for (int round = 0; round < 30000; ++round) {
        const std::string pattern = generator.text(6, patternPieces);
        const std::string text = generator.text(8, textPieces);
        const bool expected = reference::Wildcard(pattern).matches(text);
        ASSERT_EQ(wildcardMatch(pattern, text), expected) << "pattern " << pattern << " text " << text;
        // The class and the free function are two ways into the matching, and both have to give
        // the reference's answer.
        ASSERT_EQ(Wildcard(pattern).matches(text), expected) << "pattern " << pattern << " text " << text;
    }
}

TEST(Wildcard, ManyStarsAgainstALongNameFinishWithTheRightAnswer)
{
    std::string name;
    while (name.size() < 1200)
        name += "а";
    // The letter а takes two bytes, so the name has 600 of them. The five letters а of the pattern
    // could be placed on them in more than 600 billion ways, and a matcher that tried them one by
    // one would not finish.
    const Wildcard pattern("*а*а*а*а*а*б");
    EXPECT_FALSE(pattern.matches(name));
    // The capital at the end matches the pattern's small letter by folding.
    EXPECT_TRUE(pattern.matches(name + "Б"));
}

TEST(FindMatch, ComparesWholeOrLeadingTextWithOrWithoutCase)
{
    struct Case
    {
        std::string_view column;
        std::string_view search;
        bool caseSensitive;
        bool partialKey;
        bool matches;
    };
    // A partial key compares the column's leading bytes, as many as the search text has. "Аб" is
    // 0xD0 0x90 0xD0 0xB1; cut to three bytes it is А and a lone 0xD0, which equals "а\xD0"
    // without case but not with it. A column shorter than the search text does not match.
    const Case cases[] = {
        {"0123", "01", false, true, true},
        {"0123", "01", false, false, false},
        {"01", "0123", false, true, false},
        {"0123", "0123", true, false, true},
        {"Москва", "МОСКВА", false, false, true},
        {"Москва", "МОСКВА", true, false, false},
        {"москва", "МОС", false, true, true},
        {"москва", "МОС", true, true, false},
        {"Москва", "Мос", true, true, true},
        {"ёлка", "Ёлка", false, false, true},
        {"елка", "ёлка", false, false, false},
        {"abc", "ABC", false, false, true},
        {"abc", "ABC", true, false, false},
        // The cut counts bytes, so it may split a letter of the column text.
        {"Аб", "а\xD0", false, true, true},
        {"Аб", "а\xD0", true, true, false},
        {"аб", "а\xD0", true, true, true},
        {"аб", "аж", false, true, false},
        {"", "", false, false, true},
        {"", "x", false, true, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(findMatches(c.column, c.search, c.caseSensitive, c.partialKey), c.matches)
            << c.column << " / " << c.search << " case " << c.caseSensitive << " partial " << c.partialKey;
    }
}

TEST(QuickFilterValues, SortsAndKeepsOneTextPerCaseGroup)
{
    QuickFilterValues values;
    for (std::string_view text : {"9", "0", "5", "5", "1", "8", "2", "7", "3", "6", "4", "0"})
        values.add(text);
    using Views = std::vector<std::string_view>;
    EXPECT_EQ(values.values(), (Views{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    // The size counts the texts added, repeats included: twelve were added, though ten values
    // remain.
    EXPECT_EQ(values.size(), 12u);
    // Taking the values also empties the object, as the two checks after it show.
    EXPECT_EQ(values.take(), (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(values.size(), 0u);
    EXPECT_TRUE(values.values().empty());

    // The emptied object is filled again. These fifteen texts form ten groups, for "москва",
    // "МОСКВА" and "Москва" are one, and so are a text with an invalid byte and its capital form.
    for (std::string_view text : {"москва", "Ёлка", "Zeta", "МОСКВА", "zeta", "яблоко", "alpha", "", "Абакан",
                                  "Москва", "ёлка", "\xFF", "a\xD0", "A\xD0", "б"})
        values.add(text);
    // Of texts equal but for case, the one with the smallest bytes stays (upper case).
    EXPECT_EQ(values.values(), (Views{"", "alpha", "A\xD0", "Zeta", "Абакан", "б", "МОСКВА", "яблоко",
                                                       "Ёлка", "\xFF"}));
}

TEST(QuickFilterValues, EqualsTheReferenceOnRandomTexts)
{
    // Few pieces and long texts give long shared prefixes; "\0" meets the zero padding of
    // keys that end early.
    const std::vector<std::string_view> fewPieces = {"a", "A", "а", "А", "ё", std::string_view("\0", 1), "\xFF"};
    TextGenerator generator(3);
    // One object serves each of the rounds, so anything that clear() left behind would show up in
    // the next list.
    QuickFilterValues values;
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> texts;
        const std::size_t count = generator.pick(400);
        // Even rounds join up to 14 pieces from the short list, which gives long common beginnings
        // and many repeats; odd rounds join up to 4 from the wide one.
        const bool few = round % 2 == 0;
        for (std::size_t i = 0; i < count; ++i) {
            texts.push_back(few ? generator.text(14, fewPieces) : generator.text(4, mixedPieces));
            // The vector may move its strings as it grows, which ends the view passed here. The
            // comparison below therefore needs add() to have kept the bytes themselves.
            values.add(texts.back());
        }
        const std::vector<std::string> expected = reference::quickFilterValues(texts);
        ASSERT_EQ(values.values(), std::vector<std::string_view>(expected.begin(), expected.end())) << "round " << round;
        values.clear();
    }
}

// Thousands of texts that share long prefixes, full of characters ordered by their code point
// beyond the common ones (Latin and Greek letters, controls, symbols, invalid bytes), so that
// the sort goes many levels deep, past such characters, with groups large enough for its radix
// passes; some texts end exactly where a level does.
TEST(QuickFilterValues, EqualsTheReferenceOnManyTextsWithLongSharedPrefixes)
{
    // The zero byte is given with its length, because a view made from the bare literal would end
    // at that zero and be empty. The two eight-letter pieces differ in case alone and lengthen the
    // prefixes quickly.
    const std::vector<std::string_view> pieces = {
        "a", "Z", "0", " ", "а", "Я", "ё", "Ё", "ѐ", "Ѐ", "é", "É", "α", "Ω", "\x01", std::string_view("\0", 1),
        "«", "№", "—", "€", "\xE2\x80\xA8", "\xE2\x84\x97", "\xF0\x9F\x98\x80", "\xD0", "\xFF", "abcdefgh", "ABCDEFGH",
    };
    TextGenerator generator(11);
    for (int round = 0; round < 12; ++round) {
        // Between one and four prefixes are shared by 500 to 3499 texts, so each prefix gathers a
        // large group, while the at most three pieces added behind it tell the texts apart.
        std::vector<std::string> prefixes(1 + generator.pick(4));
        for (std::string &prefix : prefixes)
            prefix = generator.text(20, pieces);
        std::vector<std::string> texts(500 + generator.pick(3000));
        for (std::string &text : texts)
            text = prefixes[generator.pick(prefixes.size())] + generator.text(3, pieces);
        // The list works on views into the texts, which must therefore stay unchanged until the
        // comparison is done.
        std::vector<std::string_view> views(texts.begin(), texts.end());
        const std::vector<std::string> expected = reference::quickFilterValues(texts);
        ASSERT_EQ(quickFilterList(views), std::vector<std::string_view>(expected.begin(), expected.end()))
            << "round " << round;
    }
}

} // namespace
