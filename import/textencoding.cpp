#include "import/textencoding.h"

#include "import/bytescan.h"

#include <cstdio>

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// The upper halves of the tables, as Unicode code points; 0 marks a byte with no character.
constexpr std::array<std::uint16_t, 128> cp866Upper{
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// Indexed by byte minus 0x80, like the table above. Byte 0x98 is the only zero entry in either
// table, so decoding from cp866 cannot fail.
constexpr std::array<std::uint16_t, 128> windows1251Upper{
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// koi8-r's upper half as the characters themselves: box lines and signs, ё and Ё among the
// double lines, then the small letters and the capitals in the table's own order.
constexpr std::u16string_view koi8rCharacters =
    u"─│┌┐└┘├┤┬┴┼▀▄█▌▐"
    u"░▒▓⌠■∙√≈≤≥\u00A0⌡°²·÷"
    u"═║╒ё╓╔╕╖╗╘╙╚╛╜╝╞"
    u"╟╠╡Ё╢╣╤╥╦╧╨╩╪╫╬©"
    u"юабцдефгхийклмно"
    u"пярстужвьызшэщчъ"
    u"ЮАБЦДЕФГХИЙКЛМНО"
    u"ПЯРСТУЖВЬЫЗШЭЩЧЪ";
static_assert(koi8rCharacters.size() == 128);

constexpr std::array<std::uint16_t, 128> koi8rUpper = [] {
    std::array<std::uint16_t, 128> table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = koi8rCharacters[i];
    return table;
}();

// Folds ASCII letters only, whatever the locale; other bytes pass unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Every code point of the tables is below U+10000, so two or three bytes.
void appendUtf8(std::uint16_t c, std::string &out)
{
    // 0x0416 gives D0 96. The value must be 0x80 or more, as every nonzero table entry is; an
    // ASCII value would come out as an overlong pair.
    if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // 0x2502 gives E2 94 82.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::optional<TextEncoding> encodingByName(std::string_view name)
{
    for (const std::string_view utf8 : {"utf-8", "utf8"}) {
        if (sameName(name, utf8))
            return TextEncoding::Utf8;
    }
    for (const std::string_view w : {"windows-1251", "cp1251", "1251", "cp-1251"}) {
        if (sameName(name, w))
            return TextEncoding::Windows1251;
    }
    for (const std::string_view dos : {"cp866", "866", "ibm866", "cp-866"}) {
        if (sameName(name, dos))
            return TextEncoding::Cp866;
    }
    for (const std::string_view koi : {"koi8-r", "koi8r", "koi8"}) {
        if (sameName(name, koi))
            return TextEncoding::Koi8R;
    }
    return std::nullopt;
}

const char *encodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return "utf-8";
    case TextEncoding::Windows1251:
        return "windows-1251";
    case TextEncoding::Cp866:
        return "cp866";
    case TextEncoding::Koi8R:
        return "koi8-r";
    }
    return "?";
}

namespace {

// The length of the well-formed UTF-8 character at `p`, of the `n` bytes there; 0 for none.
std::size_t utf8Length(const unsigned char *p, std::size_t n)
{
    const unsigned char b = p[0];
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF)
        return n >= 2 && (p[1] & 0xC0) == 0x80 ? 2 : 0;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0)
            low = 0xA0; // overlong
        if (b == 0xED)
            high = 0x9F; // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0)
            low = 0x90;
        if (b == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (length > n || p[1] < low || p[1] > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

} // namespace

std::size_t invalidUtf8At(std::string_view bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
#ifdef OKUN_BYTESCAN_SSE2
    // Sixteen bytes at once while they hold only ASCII and two-byte characters (Cyrillic): each
    // lead byte followed by a continuation byte, each continuation byte preceded by a lead. `i`
    // stays at the start of a character; sixteen bytes that hold anything else go a character at
    // a time.
    while (i + 16 <= n) {
        const __m128i v = bytescan::load16(bytes.data() + i);
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (high == 0) {
            i += 16;
            continue;
        }
        const auto maskedEqual = [&v](char mask, char value) {
            return static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(mask)), _mm_set1_epi8(value))));
        };
        const unsigned leads = maskedEqual('\xE0', '\xC0');         // C0..DF
        const unsigned overlong = maskedEqual('\xFE', '\xC0');      // C0, C1
        const unsigned continuations = maskedEqual('\xC0', '\x80'); // 80..BF
        if ((high & ~(leads | continuations)) == 0 && overlong == 0 && continuations == ((leads << 1) & 0xFFFF)) {
            // A lead in the last byte has its continuation in the next sixteen.
            i += (leads & 0x8000) != 0 ? 15 : 16;
            continue;
        }
        for (const std::size_t end = i + 16; i < end;) {
            const std::size_t length = utf8Length(p + i, n - i);
            if (length == 0)
                return i;
            i += length;
        }
    }
    if (i < n && n >= 16) {
        // The last sixteen bytes, less those looked at already: the same test on what is left,
        // whose last byte may not be a lead.
        const std::size_t last = n - 16;
        const std::size_t skip = i - last;
        const __m128i v = bytescan::load16(bytes.data() + last);
        const auto maskedEqual = [&v, skip](char mask, char value) {
            return static_cast<unsigned>(
                       _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(mask)), _mm_set1_epi8(value))))
                   >> skip;
        };
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v)) >> skip;
        const unsigned leads = maskedEqual('\xE0', '\xC0');
        const unsigned overlong = maskedEqual('\xFE', '\xC0');
        const unsigned continuations = maskedEqual('\xC0', '\x80');
        const unsigned left = (1u << (16 - skip)) - 1;
        if ((high & ~(leads | continuations)) == 0 && overlong == 0 && continuations == ((leads << 1) & left)
            && (leads & (1u << (15 - skip))) == 0)
            return std::string_view::npos;
    }
#endif
    while (i < n) {
        if (p[i] < 0x80) {
            // Runs of ASCII eight bytes at a time: spaces and digits fill much of a classifier.
            ++i;
            while (i + 8 <= n) {
                std::uint64_t word;
                std::memcpy(&word, p + i, 8);
                if (word & 0x8080808080808080ULL)
                    break;
                i += 8;
            }
            continue;
        }
        const std::size_t length = utf8Length(p + i, n - i);
        if (length == 0)
            return i;
        i += length;
    }
    return std::string_view::npos;
}

namespace {

// How much a character tells that a text is Russian: a small letter most, a capital less, and
// the vertical lines of a drawn table as much as a small letter.
int evidence(std::uint16_t c)
{
    if ((c >= 0x0430 && c <= 0x044F) || c == 0x0451 || c == 0x2502 || c == 0x2551)
        return 2;
    if ((c >= 0x0410 && c <= 0x042F) || c == 0x0401)
        return 1;
    return 0;
}

// The windows-1251 bytes of "кот", EA EE F2, score 6 by their own table and 4 by cp866. Its cp866
// bytes, AA AE E2, score 6 by cp866 and 2 by windows-1251.
std::size_t score(const std::array<std::size_t, 128> &counts, const std::array<std::uint16_t, 128> &table)
{
    std::size_t sum = 0;
    for (std::size_t b = 0; b < 128; ++b)
        sum += counts[b] * static_cast<std::size_t>(evidence(table[b]));
    return sum;
}

} // namespace

// One malformed sequence rules out UTF-8 for the whole text; empty and pure ASCII text count as
// UTF-8.
TextEncoding detectEncoding(std::string_view bytes)
{
    if (invalidUtf8At(bytes) == std::string_view::npos)
        return TextEncoding::Utf8;
    // Counting byte values once lets both tables be scored without rereading the text.
    std::array<std::size_t, 128> counts{};
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80)
            ++counts[b - 0x80];
    }
    // A tie, including no evidence at all, goes to windows-1251.
    return score(counts, cp866Upper) > score(counts, windows1251Upper) ? TextEncoding::Cp866 : TextEncoding::Windows1251;
}

std::optional<std::size_t> decodeToUtf8(std::string_view bytes, TextEncoding from, std::string &out)
{
    if (from == TextEncoding::Utf8) {
        const std::size_t bad = invalidUtf8At(bytes);
        if (bad != std::string_view::npos)
            return bad;
        out.append(bytes);
        return std::nullopt;
    }
    const auto &table = from == TextEncoding::Cp866 ? cp866Upper : from == TextEncoding::Koi8R ? koi8rUpper : windows1251Upper;
    out.reserve(out.size() + bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            continue;
        }
        const std::uint16_t c = table[b - 0x80];
        if (c == 0)
            return i;
        appendUtf8(c, out);
    }
    return std::nullopt;
}

std::string hexByte(char byte)
{
    char hex[8];
    // Without the cast, a signed char of 0x98 would be widened with its sign and print as
    // 0xFFFFFF98, cut to fit the buffer.
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(byte));
    return hex;
}

std::string notUtf8Message(char byte)
{
    return "byte " + hexByte(byte) + " is not UTF-8 text; if the file is windows-1251, cp866 or koi8-r, say so with --encoding";
}
