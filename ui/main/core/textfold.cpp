#include "ui/main/core/textfold.h"

namespace textfold {

namespace {

constexpr bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

Char invalid(unsigned char b)
{
    return {invalidByteBase + b, 1};
}

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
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
    if (text.size() - pos < length)
        return invalid(lead);
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char b = byte(pos + i);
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
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        char32_t fa = 0;
        char32_t fb = 0;
        if (ca < 0x80 && cb < 0x80) {
            fa = fold(ca);
            fb = fold(cb);
            ++i;
            ++j;
        } else {
            const Char da = decode(a, i);
            const Char db = decode(b, j);
            fa = fold(da.code);
            fb = fold(db.code);
            i += da.length;
            j += db.length;
        }
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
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

void appendFoldedKey(std::string &key, std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            key += static_cast<char>(fold(b));
            ++i;
            continue;
        }
        const Char c = decode(text, i);
        appendUtf8(key, fold(c.code));
        i += c.length;
    }
}

} // namespace textfold
