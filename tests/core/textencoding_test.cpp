/*
 * Exercises the decoding of windows-1251, cp866, koi8-r and UTF-8 bytes into UTF-8, the
 * recognition of a text's encoding, the search for the first byte that is no character, and the
 * lookup of encodings by name. Fixed byte strings paired with their texts run on every platform;
 * outside Windows each byte of the three single-byte tables is compared with iconv too. The checks
 * rest on two conventions: decodeToUtf8 appends to its output and returns the offset of the first
 * bad byte or nullopt, while invalidUtf8At returns npos for a valid text.
 */
#include "import/textencoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

// The C library's converter is the oracle for the tables; the Windows build has none.
#ifndef _WIN32
#include <cerrno>
#include <iconv.h>
#endif

namespace {

// One text in two forms: the bytes as a file in the given encoding holds them, and the UTF-8 that
// decoding must append.
struct Decoding
{
    TextEncoding from;
    std::string bytes;
    std::string utf8;
};

// The byte strings are what another converter makes of the UTF-8 texts.
const Decoding decodings[] = {
    {TextEncoding::Windows1251, "\xD1\xF2\xF0\xE8\xE6\xEA\xE0 \xE2\xEE\xEB\xEE\xF1", "Стрижка волос"},
    {TextEncoding::Cp866, "\x91\xE2\xE0\xA8\xA6\xAA\xA0 \xA2\xAE\xAB\xAE\xE1", "Стрижка волос"},
    {TextEncoding::Windows1251, "\xA8\xB8\xB9", "Ёё№"},
    {TextEncoding::Cp866, "\xF0\xF1\xFC", "Ёё№"},
    {TextEncoding::Windows1251, "\xAB\xD0\xE5\xEC\xEE\xED\xF2\xBB \x96 \xEE\xE1\xF3\xE2\xE8", "«Ремонт» – обуви"},
    {TextEncoding::Cp866, "\xB3" "019301" "\xB3" " 3" "\xB3", "│019301│ 3│"},
    {TextEncoding::Cp866, "\xDA\xC4\xC2\xBF\xC3\xC5\xB4\xC0\xC1\xD9\xBA\xCD", "┌─┬┐├┼┤└┴┘║═"},
    {TextEncoding::Koi8R, "\xF3\xD4\xD2\xC9\xD6\xCB\xC1 \xD7\xCF\xCC\xCF\xD3", "Стрижка волос"},
    {TextEncoding::Koi8R, "\xB3\xA3\xBF\x9F", "Ёё©÷"},
    {TextEncoding::Koi8R, "\x81" "019301" "\x81" " 3" "\x81", "│019301│ 3│"},
    {TextEncoding::Koi8R, "\x82\x80\x88\x83\x86\x8A\x87\x84\x89\x85\xA1\xA0", "┌─┬┐├┼┤└┴┘║═"},
    {TextEncoding::Utf8, "Код│КЧ", "Код│КЧ"},
};

TEST(TextEncoding, DecodesEachTableToUtf8)
{
    for (const Decoding &d : decodings) {
        // The output starts with text of its own, so a decoder that overwrote instead of appending
        // would fail the second check.
        std::string out = "kept ";
        EXPECT_EQ(decodeToUtf8(d.bytes, d.from, out), std::nullopt) << d.utf8;
        EXPECT_EQ(out, "kept " + d.utf8);
    }
}

#ifndef _WIN32
// Every byte on its own through iconv: the character it gives, or nullopt where iconv has none.
std::optional<std::string> iconvDecoded(iconv_t converter, unsigned char byte)
{
    char in = static_cast<char>(byte);
    // One character takes at most four bytes in UTF-8, so the result of a single input byte fits
    // and iconv cannot run out of room.
    char out[8] = {};
    char *inPointer = &in;
    char *outPointer = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    // A call without buffers puts the converter back into its initial state, so that a byte
    // refused before has no effect on this one.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<std::size_t>(-1)) {
        // These two mean an invalid or an incomplete sequence, that is, a byte without a
        // character. Another error would be a failure of this helper and must not pass for one.
        EXPECT_TRUE(errno == EILSEQ || errno == EINVAL) << "byte " << int(byte) << ": " << errno;
        return std::nullopt;
    }
    // iconv counts outLeft down as it writes: a two-byte letter leaves 6 of 8, so the string is 2
    // long. Taking the length from the count also keeps byte 0 as a string of one zero byte.
    return std::string(out, sizeof out - outLeft);
}

TEST(TextEncoding, EveryByteOfEachTableIsWhatIconvMakesOfIt)
{
    const std::pair<TextEncoding, const char *> tables[] = {
        {TextEncoding::Windows1251, "WINDOWS-1251"},
        {TextEncoding::Cp866, "CP866"},
        {TextEncoding::Koi8R, "KOI8-R"},
    };
    for (const auto &[encoding, iconvName] : tables) {
        // iconv_open reports failure as -1 cast to its handle type, not as null. The assertion
        // ends the test there, since the calls below need a real converter.
        const iconv_t converter = iconv_open("UTF-8", iconvName);
        ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1)) << "iconv has no " << iconvName;
        // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop
        // would not end.
        for (int b = 0; b <= 0xFF; ++b) {
            const std::string byte(1, static_cast<char>(b));
            const std::optional<std::string> expected = iconvDecoded(converter, static_cast<unsigned char>(b));
            std::string out;
            const std::optional<std::size_t> bad = decodeToUtf8(byte, encoding, out);
            if (expected) {
                EXPECT_EQ(bad, std::nullopt) << iconvName << " byte " << b;
                EXPECT_EQ(out, *expected) << iconvName << " byte " << b;
            } else {
                EXPECT_EQ(bad, std::optional<std::size_t>(0)) << iconvName << " byte " << b << " gave " << out;
            }
            // Among other bytes the import refuses the same byte at its own offset.
            std::string among;
            const std::optional<std::size_t> badAmong = decodeToUtf8("ab" + byte + "c", encoding, among);
            // Two letters stand before the byte, so its offset is 2 here where it was 0 on its
            // own.
            EXPECT_EQ(badAmong, expected ? std::nullopt : std::optional<std::size_t>(2)) << iconvName << " byte " << b;
            if (expected) {
                EXPECT_EQ(among, "ab" + *expected + "c") << iconvName << " byte " << b;
            }
        }
        iconv_close(converter);
    }
}
#endif

TEST(TextEncoding, RecognisesTheEncodingOfAText)
{
    // Plain ASCII and the empty text are valid UTF-8 and count as such. The other texts hold the
    // same Russian words in two tables, where the ranges of the letters differ: capitals lie at
    // 0xC0 to 0xDF in windows-1251 but at 0x80 to 0x9F in cp866.
    const std::pair<std::string, TextEncoding> texts[] = {
        {"Стрижка волос простая (машинкой)", TextEncoding::Utf8},
        {"019301 3 plain ASCII", TextEncoding::Utf8},
        {"", TextEncoding::Utf8},
        {"\xD1\xF2\xF0\xE8\xE6\xEA\xE0 \xE2\xEE\xEB\xEE\xF1 \xEF\xF0\xEE\xF1\xF2\xE0\xFF (\xEC\xE0\xF8\xE8\xED\xEA\xEE\xE9)",
         TextEncoding::Windows1251},
        {"\x91\xE2\xE0\xA8\xA6\xAA\xA0 \xA2\xAE\xAB\xAE\xE1 \xAF\xE0\xAE\xE1\xE2\xA0\xEF (\xAC\xA0\xE8\xA8\xAD\xAA\xAE\xA9)",
         TextEncoding::Cp866},
        {"\xB3" "019301" "\xB3" " 3" "\xB3" "\x91\xE2\xE0\xA8\xA6\xAA\xA0 \xA2\xAE\xAB\xAE\xE1\xB3", TextEncoding::Cp866},
        {"\xAB\xD0\xE5\xEC\xEE\xED\xF2\xBB \x96 \xEE\xE1\xF3\xE2\xE8", TextEncoding::Windows1251},
        // Capitals only: «ЁЛОЧНЫЕ ИГРУШКИ».
        {"\xA8\xCB\xCE\xD7\xCD\xDB\xC5 \xC8\xC3\xD0\xD3\xD8\xCA\xC8", TextEncoding::Windows1251},
        {"\xF0\x8B\x8E\x97\x8D\x9B\x85 \x88\x83\x90\x93\x98\x8A\x88", TextEncoding::Cp866},
    };
    for (const auto &[bytes, encoding] : texts)
        EXPECT_EQ(detectEncoding(bytes), encoding) << bytes;
}

TEST(TextEncoding, FindsTheFirstByteThatIsNoCharacter)
{
    // The offset is where the bad sequence starts, not the byte at which it turns bad. In the last
    // text seven two-byte letters and a space take 15 bytes, so 0xD1, which no continuation byte
    // follows, is reported at 15.
    const std::pair<std::string, std::size_t> utf8Cases[] = {
        {"ok ё ok", std::string::npos},
        {"\xF0\x9F\x98\x80", std::string::npos}, // four bytes
        {"ab\xC0\x80", 2},                       // overlong
        {"a\xE0\x80\x80", 1},                    // overlong
        {"\xED\xA0\x80", 0},                     // a surrogate
        {"x\xF4\x90\x80\x80", 1},                // beyond U+10FFFF
        {"yy\xF5", 2},
        {"ё\xD0", 2},                            // cut short at the end
        {"\x80", 0},                             // a lone continuation byte
        {"Стрижка \xD1\xF2", 15},                // windows-1251 after UTF-8
    };
    for (const auto &[bytes, at] : utf8Cases) {
        EXPECT_EQ(invalidUtf8At(bytes), at) << bytes;
        std::string out;
        const auto bad = decodeToUtf8(bytes, TextEncoding::Utf8, out);
        // A missing offset is turned into npos, so both functions can be held against the same
        // expected value.
        EXPECT_EQ(bad.value_or(std::string::npos), at) << bytes;
    }
    std::string out;
    // 0x98 has no character in windows-1251; the two letters before it make its offset 2.
    EXPECT_EQ(decodeToUtf8("ab\x98", TextEncoding::Windows1251, out), std::optional<std::size_t>(2));
}

TEST(TextEncoding, FindsTheFirstByteThatIsNoCharacterWhereverItStands)
{
    // Long texts are looked through sixteen bytes at a time: each fault, and a clean ending, at
    // every place in and after such a block, behind letters of one, two and three bytes, shifted
    // by ASCII so that two-byte letters straddle every block's end.
    const std::string texts[] = {"Стрижка волос простая машинкой ёлка Стрижка волос",
                                 "│Стрижка (машинкой) №2 – ёлка│"};
    const std::pair<std::string, std::size_t> faults[] = {
        {"ok ё ok", std::string::npos}, {"\xF0\x9F\x98\x80", std::string::npos}, {"ab\xC0\x80", 2},
        {"\xED\xA0\x80", 0},           {"ё\xD0", 2},                             {"\x80", 0},
        {"\xD1\xF2", 0},                {"\xD0", 0},
    };
    for (const std::string &valid : texts) {
        // Shifts of 0 to 16 put the text at each alignment to a sixteen-byte block, the last one
        // with a whole block of ASCII before it.
        for (std::size_t shift = 0; shift < 17; ++shift) {
            const std::string before = std::string(shift, 'a') + valid;
            // The cut may equal the size: before[size()] is the terminating zero, which passes the
            // test below, and the fault then follows the whole text.
            for (std::size_t cut = 0; cut <= before.size(); ++cut) {
                // Continuation bytes have the form 10xxxxxx. A cut in front of one would leave
                // half a letter before the fault, and that half would be the first bad byte
                // instead.
                if ((static_cast<unsigned char>(before[cut]) & 0xC0) == 0x80)
                    continue; // not the start of a character
                for (const auto &[fault, at] : faults) {
                    for (const std::size_t after : {0, 1, 7, 15, 16, 17}) {
                        // ASCII after a fault leaves it where it was.
                        const std::string text = before.substr(0, cut) + fault + std::string(after, 'x');
                        // The fault's own offset moves by what stands before it: a fault at 2
                        // behind a cut of 5 is found at 7. For a valid piece npos must stay as it
                        // is, without an addition.
                        EXPECT_EQ(invalidUtf8At(text), at == std::string::npos ? at : cut + at) << text;
                    }
                }
            }
        }
    }
}

TEST(TextEncoding, KnowsTheNamesUsersGive)
{
    // Case and hyphens vary among the accepted names. A related table such as koi8-u, a name cut
    // short and an empty name give nullopt rather than the nearest match.
    const std::pair<const char *, std::optional<TextEncoding>> names[] = {
        {"utf-8", TextEncoding::Utf8},          {"UTF8", TextEncoding::Utf8},
        {"windows-1251", TextEncoding::Windows1251}, {"CP1251", TextEncoding::Windows1251},
        {"cp866", TextEncoding::Cp866},         {"IBM866", TextEncoding::Cp866},
        {"koi8-r", TextEncoding::Koi8R},        {"KOI8R", TextEncoding::Koi8R},
        {"Koi8", TextEncoding::Koi8R},          {"koi8-u", std::nullopt},
        {"koi", std::nullopt},                  {"", std::nullopt},
    };
    for (const auto &[name, encoding] : names)
        EXPECT_EQ(encodingByName(name), encoding) << name;
    // The name given out for an encoding must be understood when it comes back in.
    for (const TextEncoding e : {TextEncoding::Utf8, TextEncoding::Windows1251, TextEncoding::Cp866, TextEncoding::Koi8R})
        EXPECT_EQ(encodingByName(encodingName(e)), e);
}

} // namespace
