/*
 * Decodes, compares and folds UTF-8 text that may contain broken sequences. decode() settles where
 * each character ends and turns a byte it cannot use into a character of its own, so the loops
 * here advance by at least one byte and reach the end of the text. compareFolded() and
 * appendFoldedKey() rest on the same decoding and fold(), which is what makes key order agree with
 * comparison order.
 */
#include "ui/main/core/textfold.h"

namespace textfold {

namespace {

constexpr bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// Byte 0x80 becomes 0x110080, which appendUtf8() writes as F4 90 82 80, just above F4 8F BF BF,
// the last Unicode character.
Char invalid(unsigned char b)
{
    return {invalidByteBase + b, 1};
}

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+0451 gives D1 91: 0x451 >> 6 is 0x11, and its low six bits are 0x11 too.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Also serves the invalid-byte characters just above U+10FFFF, keeping the order.
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

Char decode(std::string_view text, std::size_t pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80)
        return {lead, 1};

    std::size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    // C0 and C1 could only begin overlong forms, and bytes above F4 only values beyond Unicode, so
    // they fall through to invalid() along with stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        minimum = 0x10000;
    } else {
        return invalid(lead);
    }
    // A cut sequence gives up only its lead byte; the next call judges the byte after it. E2 82 at
    // the end of a text is therefore two invalid characters.
    if (text.size() - pos < length)
        return invalid(lead);
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char b = byte(pos + i);
        // Taking just the lead keeps a good character that follows: E2 41 is an invalid E2 and
        // then the letter A.
        if (!isContinuation(b))
            return invalid(lead);
        code = (code << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not well-formed.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return invalid(lead);
    return {code, length};
}

int compareFolded(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const Char ca = decodeFolded(a, i);
        const Char cb = decodeFolded(b, j);
        if (ca.code != cb.code)
            return ca.code < cb.code ? -1 : 1;
        i += ca.length;
        j += cb.length;
    }
    // All shared characters were equal, so the text with bytes left is the longer one and orders
    // after its prefix.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

bool equalFolded(std::string_view a, std::string_view b)
{
    return compareFolded(a, b) == 0;
}

std::string foldedKey(std::string_view text)
{
    std::string key;
    key.reserve(text.size());
    appendFoldedKey(key, text);
    return key;
}

bool appendFoldedKey(std::string &key, std::string_view text)
{
    // Folding keeps the length of every well-formed character, so the text is copied and
    // changed in place; only an invalid byte, which widens to four bytes, needs appending.
    const std::size_t start = key.size();
    // The text must not be a view into key, since this append may move key's bytes while text is
    // still read below.
    key.append(text);
    bool changed = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (b >= 'A' && b <= 'Z') {
                key[start + i] = static_cast<char>(b + 0x20);
                changed = true;
            }
            ++i;
            continue;
        }
        if (i + 1 < text.size() && b >= 0xC2 && b <= 0xDF) {
            const auto trail = static_cast<unsigned char>(text[i + 1]);
            if ((trail & 0xC0) == 0x80) {
                // Both bytes are rewritten because the lead can change: D0 90 (U+0410) becomes D0
                // B0, but D0 A0 (U+0420) becomes D1 80. Trails from B0 up are already lower case.
                if (b == 0xD0 && trail < 0xB0) { // U+0400..U+042F, the Cyrillic capitals
                    const char32_t folded = fold(static_cast<char32_t>(0x400 | (trail & 0x3F)));
                    key[start + i] = static_cast<char>(0xC0 | (folded >> 6));
                    key[start + i + 1] = static_cast<char>(0x80 | (folded & 0x3F));
                    changed = true;
                }
                i += 2;
                continue;
            }
        }
        // Longer characters never fold.
        const Char c = decode(text, i);
        // The key is final up to i; an invalid byte needs four bytes and no longer fits in place.
        if (c.code >= invalidByteBase)
            break;
        i += c.length;
    }
    if (i == text.size())
        return changed;
    // Drops the copied tail and rebuilds it character by character. For the bytes 41 FF the key
    // keeps 61 and then gains F4 90 83 BF.
    key.resize(start + i);
    while (i < text.size()) {
        const Char c = decode(text, i);
        appendUtf8(key, fold(c.code));
        i += c.length;
    }
    // At least one invalid byte was widened, so the key differs from the text even if no letter
    // was folded.
    return true;
}

} // namespace textfold
