#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The encodings the classifier's texts come in. The database always holds UTF-8.
enum class TextEncoding {
    Utf8,
    Windows1251,
    Cp866, // the DOS code page, where the box-drawing characters of old texts live
    Koi8R, // the code page of Unix mail and old Russian web pages
};

// "utf-8", "windows-1251", "cp866" or "koi8-r" and their usual other spellings (utf8, cp1251,
// 1251, ibm866, 866, koi8r, koi8), in any case; nullopt for anything else.
[[nodiscard]] std::optional<TextEncoding> encodingByName(std::string_view name);
[[nodiscard]] const char *encodingName(TextEncoding encoding);

// The offset of the first byte that does not belong to a well-formed UTF-8 character
// (overlong forms, surrogates and code points beyond U+10FFFF included), or npos.
[[nodiscard]] std::size_t invalidUtf8At(std::string_view bytes);

// A byte as the import's messages name it: 0xD0.
[[nodiscard]] std::string hexByte(char byte);

// What the import says of a byte that is not UTF-8.
[[nodiscard]] std::string notUtf8Message(char byte);

// UTF-8 when the bytes are well-formed UTF-8. Otherwise the single-byte table under which the
// bytes read most like Russian: small letters, capitals and a table's vertical lines count, and
// the two tables put these at different bytes (cp866's а..п and box lines are signs and rare
// letters in windows-1251, whose р..я are rare letters in cp866). Never koi8-r: its small
// letters stand where windows-1251 has its capitals and the other way round, so that a text in
// capitals would read like the other table; a koi8-r text has to be stated.
[[nodiscard]] TextEncoding detectEncoding(std::string_view bytes);

// Appends the text converted to UTF-8 to `out`. For UTF-8 input the bytes are copied after
// the check. Returns the offset of the first byte that the encoding does not define (ill-formed
// UTF-8, or 0x98 in windows-1251), with `out` then holding an unspecified part of the text.
[[nodiscard]] std::optional<std::size_t> decodeToUtf8(std::string_view bytes, TextEncoding from, std::string &out);
