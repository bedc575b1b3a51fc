#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Characters of stored UTF-8 text, compared without regard to letter case.
//
// Stored texts need not be valid UTF-8 (values are cut at a byte limit), so every byte that
// does not begin a complete, well-formed sequence counts as one character of its own. Such a
// byte b is the character invalidByteBase + b: outside Unicode, so it never equals a decoded
// character and it orders after all of them.
namespace textfold {

inline constexpr char32_t invalidByteBase = 0x110000;

struct Char
{
    char32_t code = 0;
    std::size_t length = 0; // bytes taken from the text, 1 to 4
};

// The character that begins at byte pos; pos must be less than text.size().
[[nodiscard]] Char decode(std::string_view text, std::size_t pos);

// Lower case for ASCII letters and for the Cyrillic letters U+0400..U+042F (which covers the
// Russian alphabet with Ё); every other character is returned unchanged.
[[nodiscard]] constexpr char32_t fold(char32_t c)
{
    if (c >= U'A' && c <= U'Z')
        return c + 0x20;
    if (c >= 0x0410 && c <= 0x042F)
        return c + 0x20;
    if (c >= 0x0400 && c <= 0x040F)
        return c + 0x50;
    return c;
}

// The folded character at byte pos, with the common one- and two-byte forms decoded inline.
[[nodiscard]] inline Char decodeFolded(std::string_view text, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80)
        return {fold(lead), 1};
    if (lead >= 0xC2 && lead <= 0xDF && pos + 1 < text.size()) {
        const auto trail = static_cast<unsigned char>(text[pos + 1]);
        if ((trail & 0xC0) == 0x80)
            return {fold(static_cast<char32_t>((lead & 0x1F) << 6 | (trail & 0x3F))), 2};
    }
    Char c = decode(text, pos);
    c.code = fold(c.code);
    return c;
}

// Compares the case-folded texts character by character, by code point: <0, 0 or >0.
[[nodiscard]] int compareFolded(std::string_view a, std::string_view b);
[[nodiscard]] bool equalFolded(std::string_view a, std::string_view b);

// A byte string whose byte order is the order of compareFolded: the folded characters in
// UTF-8, an invalid byte written as the four-byte form of its character. Equal keys mean
// texts equal but for letter case.
[[nodiscard]] std::string foldedKey(std::string_view text);
// Appends the key of text to out; false when the key equals the text byte for byte.
bool appendFoldedKey(std::string &out, std::string_view text);

} // namespace textfold
